#pragma once
// The CSV text of the exports: the user block, one block per task result and one per session,
// rows separated by line feeds, every value followed by a comma.
//
// Two things differ from writing values bare: a value holding a comma, a double quote or a line
// break is quoted as RFC 4180 says (otherwise it would shift every later column of the
// physician's spreadsheet), and free text the user typed (patient code, location, education,
// notes) that begins like a formula gets a leading apostrophe so a spreadsheet shows it as text.
#include <QString>
#include <functional>
#include <optional>

#include "reports/report_text.h"
#include "storage/master_storage.h"

namespace veska::csv {

// One value as it stands in a row: quoted (inner quotes doubled) only when it needs to be.
QString Value(const QString& text);
// Text the user typed: a leading =, +, -, @ or tab is defused with an apostrophe, then Value.
QString FreeText(const std::optional<QString>& text);

QString UserBlock(const UserStorage& user);
QString TaskBlock(const CRTStorage& record, PlatformTypes platform);
QString TaskBlock(const NBackStorage& record, PlatformTypes platform);
QString TaskBlock(const DSSTStorage& record, PlatformTypes platform);
QString TaskBlock(const TMTStorage& record, PlatformTypes platform);
QString TaskBlock(const QuestionaireStorage& record, PlatformTypes platform);
// The header row of `label` and the session's times, then its five task blocks (a record the
// session lacks leaves its block out).
QString SessionBlock(const SessionStorage& session, const QString& label, PlatformTypes platform);

// Where the text of an export goes as it is made, piece by piece (a file, stdout): a long
// history is never held whole.
using Sink = std::function<void(const QString& piece)>;

// The whole export for `scope`, into `sink`. A stored result (or session) that cannot be read is
// left out of its place and named at the very end, one line each: its block label, "Session N"
// or "Game K", and "could not be read" (never in the partner-study text of one task). Returns
// how many were left out. Throws std::out_of_range for a window outside the stored results.
int Write(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform, const Sink& sink);
// The same as one text; `leftOut` gets the count.
QString Build(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform, int* leftOut = nullptr);

}  // namespace veska::csv
