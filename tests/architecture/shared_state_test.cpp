// State has an owner: no header in src/ declares public mutable static data (a static data member
// that is not const, or a mutable variable at namespace scope), except the engine's process-wide
// entry points that the README's "Shared state" table names, each with its reason.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <iostream>
#include <set>
#include <vector>

namespace {

// Public statics being given owners on other branches this round; each entry goes once that
// work is merged. Nothing else may be added here.
const std::set<QString> kPendingElsewhere = {};

const QString kSource = QStringLiteral(VESKA_SOURCE_DIR);
const char* const kReadmeTable = "the README's \"Shared state\" table (\"| entry point | why it is shared |\")";

QString Read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

struct Found {
    int line = 0;
    QString scope;  // the class it belongs to ("" at namespace scope)
    QString name;
    QString qualified() const { return scope.isEmpty() ? name : scope + "::" + name; }
};

// Comments, string and character literals and preprocessor lines blanked out (line breaks kept).
QString Code(const QString& text) {
    QString out;
    out.reserve(text.size());
    enum { Plain, Line, Block, Str, Chr, Pre } state = Plain;
    bool lineBlankSoFar = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        const bool atLineStart = lineBlankSoFar;
        if (c == '\n') lineBlankSoFar = true;
        else if (!c.isSpace()) lineBlankSoFar = false;
        switch (state) {
            case Plain:
                if (c == '/' && next == '/') state = Line;
                else if (c == '/' && next == '*') state = Block, ++i;
                else if (c == '"') state = Str;
                else if (c == '\'' && !(i > 0 && text[i - 1].isLetterOrNumber() && next.isLetterOrNumber()))
                    state = Chr;  // (not a digit separator, 5'000)
                else if (c == '#' && atLineStart) state = Pre;
                else {
                    out += c;
                    continue;
                }
                out += ' ';
                continue;
            case Line:
            case Pre:
                if (c == '\n' && !(state == Pre && i > 0 && text[i - 1] == '\\')) state = Plain;
                break;
            case Block:
                if (c == '*' && next == '/') state = Plain, ++i;
                break;
            case Str:
            case Chr:
                if (c == '\\') ++i;
                else if (c == (state == Str ? '"' : '\'')) state = Plain;
                break;
        }
        out += c == '\n' ? QChar('\n') : QChar(' ');
    }
    return out;
}

// `s` without its template argument lists, so "std::function<void(int)> f" reads "std::function f".
QString WithoutTemplateArguments(const QString& s) {
    QString out;
    int depth = 0;
    for (const QChar c : s) {
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

// "x = ..." outside any parentheses (a default argument or "operator==" is no initialiser).
bool HasTopLevelAssignment(QString head) {
    head.remove(QRegularExpression(QStringLiteral(R"(\boperator\s*\S+\s*\()")));
    head = WithoutTemplateArguments(head);
    int depth = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar c = head[i];
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (c == '=' && depth == 0) return true;
    }
    return false;
}

// The names a declaration statement declares as mutable data, if it does.
QStringList MutableDataNames(QString statement, bool classScope) {
    statement = statement.simplified();
    static const QRegularExpression head(QStringLiteral(R"(^((?:static|inline|extern|thread_local)\s+)+)"));
    const auto m = head.match(statement);
    if (!m.hasMatch()) return {};
    const QString specifiers = m.captured(0);
    if (!specifiers.contains(QStringLiteral("static")) && classScope) return {};
    if (statement.startsWith(QStringLiteral("inline namespace"))) return {};
    // Each declarator up to its initialiser; a function declares a parameter list there instead.
    QStringList pieces;
    {
        const QString all = WithoutTemplateArguments(statement.mid(m.capturedLength()));
        QString piece;
        int depth = 0;
        for (const QChar c : all) {
            if (c == '(' || c == '{' || c == '[') ++depth;
            else if ((c == ')' || c == '}' || c == ']') && depth > 0) --depth;
            if (c == ',' && depth == 0) {
                pieces << piece;
                piece.clear();
            } else {
                piece += c;
            }
        }
        pieces << piece;
        for (QString& p : pieces) {
            const qsizetype init = p.indexOf(QRegularExpression(QStringLiteral(R"(=|\{)")));
            if (init >= 0) p = p.left(init);
        }
    }
    const QString rest = pieces.front();
    if (rest.contains('(') || rest.contains(QStringLiteral("operator"))) return {};
    static const QRegularExpression constant(QStringLiteral(R"(^(?:constexpr|constinit\s+const|const)\b|\bconst\s*&)"));
    if (constant.match(rest.trimmed()).hasMatch() || rest.contains(QRegularExpression(QStringLiteral(R"(\bconst\b)"))) ||
        rest.contains(QStringLiteral("constexpr")))
        return {};
    if (rest.startsWith(QStringLiteral("using ")) || rest.startsWith(QStringLiteral("friend "))) return {};
    QStringList names;
    static const QRegularExpression last(QStringLiteral(R"(([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*(?:\[[^\]]*\]\s*)*$)"));
    for (int i = 0; i < pieces.size(); ++i) {
        const auto n = last.match(pieces[i].trimmed());
        if (!n.hasMatch()) continue;
        // A type alone ("static Foo;") declares nothing.
        if (i == 0 && !pieces[i].trimmed().contains(' ') && !pieces[i].contains('*') && !pieces[i].contains('&')) continue;
        names << n.captured(1);
    }
    return names;
}

// Every public mutable static data member and every mutable namespace-scope variable in `text`.
std::vector<Found> Scan(const QString& text) {
    const QString code = Code(text);
    struct Scope {
        enum Kind { Namespace, Class, Other } kind;
        QString name;
        bool isPublic = true;
    };
    std::vector<Scope> scopes{{Scope::Namespace, {}, true}};
    std::vector<Found> out;
    QString statement;
    int line = 1, statementLine = 1;
    // An access label, with a Qt keyword after it or a macro before it ("Q_OBJECT public:").
    static const QRegularExpression access(QStringLiteral(R"((?:^|\s)(public|private|protected)(?:\s+\w+)?\s*$)"));
    static const QRegularExpression classHead(QStringLiteral(R"(\b(class|struct|union)\s+(?:\w+\s+)*?([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^:][^{]*)?$)"));

    auto finish = [&](bool braceInitialised) {
        const Scope& s = scopes.back();
        if (s.kind != Scope::Other && (s.kind == Scope::Namespace || s.isPublic)) {
            for (const QString& n : MutableDataNames(statement + (braceInitialised ? "{" : ""), s.kind == Scope::Class)) {
                Found f{statementLine, s.kind == Scope::Class ? s.name : QString(), n};
                if (f.name.contains(QStringLiteral("::"))) {  // an out-of-class definition: X::y
                    f.scope = f.name.section(QStringLiteral("::"), -2, -2);
                    f.name = f.name.section(QStringLiteral("::"), -1);
                }
                out.push_back(f);
            }
        }
        statement.clear();
    };

    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == '\n') ++line;
        if (scopes.back().kind == Scope::Other) {
            // Inside a function body or an initialiser: only its end matters.
            if (c == '{') scopes.push_back({Scope::Other, {}, true});
            else if (c == '}') scopes.pop_back();
            continue;
        }
        if (statement.trimmed().isEmpty()) statementLine = line;
        if (c == ';') {
            finish(false);
            continue;
        }
        if (c == '}') {
            statement.clear();
            if (scopes.size() > 1) scopes.pop_back();
            continue;
        }
        const bool lone = (i + 1 >= code.size() || code[i + 1] != ':') && (i == 0 || code[i - 1] != ':');
        if (c == ':' && lone && scopes.back().kind == Scope::Class) {
            const auto a = access.match(statement);
            if (a.hasMatch()) {
                scopes.back().isPublic = a.captured(1) == QLatin1String("public");
                statement.clear();
                continue;
            }
        }
        if (c == '{') {
            const QString head = statement.simplified();
            const auto cls = classHead.match(head);
            if (head.startsWith(QStringLiteral("namespace")) || head.startsWith(QStringLiteral("extern \"C\"")) ||
                head == QLatin1String("extern")) {
                scopes.push_back({Scope::Namespace, {}, true});
                statement.clear();
            } else if (cls.hasMatch() && !head.contains('(') && !head.contains('=') &&
                       !head.startsWith(QStringLiteral("enum"))) {
                scopes.push_back({Scope::Class, cls.captured(2), cls.captured(1) != QLatin1String("class")});
                statement.clear();
            } else {
                // A body, an enumeration or a braced initialiser: a declaration up to here still
                // counts ("static inline int n{4};"), and an initialiser (a lambda's body, say)
                // runs on to its ";".
                const bool initialiser = HasTopLevelAssignment(head);
                if (!initialiser && !head.contains('(') && !head.startsWith(QStringLiteral("enum")))
                    finish(true);
                else if (!initialiser && head.contains('('))
                    statement.clear();  // a function body
                scopes.push_back({Scope::Other, {}, true});
            }
            continue;
        }
        statement += c;
    }
    return out;
}

// The README's shared-state table: "Class" (all of its statics) or "Class::member" per entry.
std::set<QString> ReadmeEntryPoints() {
    const QString readme = Read(kSource + "/README.md");
    std::set<QString> out;
    bool inTable = false;
    static const QRegularExpression tick(QStringLiteral("`([A-Za-z_:]+)`"));
    for (const QString& l : readme.split('\n')) {
        if (l.startsWith(QStringLiteral("| entry point |"))) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (!l.startsWith('|')) break;
        const QString cell = l.section('|', 1, 1);
        if (cell.startsWith(QStringLiteral("---"))) continue;
        for (auto it = tick.globalMatch(cell); it.hasNext();) {
            QString e = it.next().captured(1);
            if (e.startsWith(QStringLiteral("engine::"))) e = e.mid(8);
            if (e.contains(QStringLiteral("::")) || (!e.isEmpty() && e[0].isUpper())) out.insert(e);
        }
    }
    return out;
}

bool Allowed(const Found& f, const std::set<QString>& entries) {
    return entries.count(f.scope) || entries.count(f.qualified());
}

QStringList Names(const std::vector<Found>& found) {
    QStringList out;
    for (const Found& f : found) out << f.qualified();
    return out;
}

// The scanner itself, on the shapes shared state takes (and on the ones that are not).
TEST(SharedState, TheScanSeesEveryShapeOfMutableStaticDataAndNothingElse) {
    const struct {
        const char* what;
        const char* header;
        QStringList expected;
    } cases[] = {
        {"public members, a hook and a brace-initialised one",
         "struct A {\n static inline QString s;\n static inline std::function<void(int)> hook;\n"
         " static inline std::chrono::microseconds budget{4000};\n static inline int a = 1, b = 2;\n};",
         {"A::s", "A::hook", "A::budget", "A::a", "A::b"}},
        {"a reference alias and an array", "class B {\npublic:\n static inline int& alias = other;\n static inline std::array<QString, 5> parts;\n};",
         {"B::alias", "B::parts"}},
        {"private and protected members are the class's own",
         "class C {\n static inline int hidden = 0;\npublic:\n void f();\nprotected:\n static inline int kept;\n};", {}},
        {"constants, functions and types are not state",
         "struct D {\n static constexpr int k = 1;\n static inline const QString name = QStringLiteral(\"x\");\n"
         " static D* Instance();\n static QString Name(int key) { static QString cache; return cache; }\n"
         " static inline const std::vector<int>& Table();\n using F = std::function<void()>;\n"
         " enum class E { X, Y };\n};",
         {}},
        {"namespace-scope variables and an out-of-class definition",
         "namespace veska {\ninline int counter = 0;\nextern QString g;\ninline constexpr int kLimit = 3;\n"
         "inline int Twice(int x) { return 2 * x; }\ninline Plan Plan::plan;\n}",
         {"counter", "g", "Plan::plan"}},
        {"a nested struct and a member after a function body",
         "class E {\npublic:\n struct Inner { static inline bool flag = false; };\n void g() { if (x) { y(); } }\n"
         " static inline float volume = 1;\n};",
         {"Inner::flag", "E::volume"}},
        {"comments, strings and macros are not read",
         "// static inline int commented;\n#define X(name) static inline int name;\nstruct F {\n"
         " static inline const char* const text = \"static inline int s;\";\n};",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Names(Scan(QString::fromUtf8(c.header))).join(' ').toStdString(), c.expected.join(' ').toStdString());
    }
}

TEST(SharedState, NoPublicMutableStaticDataButTheEngineEntryPointsTheReadmeLists) {
    const std::set<QString> entries = ReadmeEntryPoints();
    ASSERT_GE(entries.size(), 5u) << "could not read " << kReadmeTable;
    QStringList faults;
    std::set<QString> pendingSeen, entriesSeen;
    int headers = 0;
    QDirIterator it(kSource + "/src", {"*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(kSource.size() + 1);
        const bool engine = rel.startsWith(QStringLiteral("src/engine/"));
        ++headers;
        for (const Found& f : Scan(Read(path))) {
            const QString where = QStringLiteral("%1:%2 %3").arg(rel).arg(f.line).arg(f.qualified());
            if (engine && Allowed(f, entries)) {
                entriesSeen.insert(entries.count(f.qualified()) ? f.qualified() : f.scope);
            } else if (!engine && kPendingElsewhere.count(f.qualified())) {
                pendingSeen.insert(f.qualified());
            } else {
                faults << where + (engine ? QStringLiteral(" (not in %1)").arg(kReadmeTable) : QString());
            }
        }
    }
    EXPECT_GT(headers, 100) << "read too few headers; is VESKA_SOURCE_DIR right?";
    EXPECT_TRUE(faults.isEmpty()) << "public mutable static data; give it an owner (a member of the object whose "
                                     "lifetime it shares, passed or reached through it):\n  "
                                  << faults.join("\n  ").toStdString();
    // The table names what there is: an entry point that is gone leaves the table too.
    for (const QString& e : entries)
        EXPECT_TRUE(entriesSeen.count(e)) << e.toStdString() << " is in " << kReadmeTable
                                          << " but no header of src/engine declares it";
    // Entries of the pending list that have found their owner (the list is emptied at merge).
    QStringList done;
    for (const QString& p : kPendingElsewhere)
        if (!pendingSeen.count(p)) done << p;
    if (!done.isEmpty())
        std::cout << "[ shared state ] no longer public statics, to drop from kPendingElsewhere: "
                  << done.join(", ").toStdString() << "\n";
}

}  // namespace
