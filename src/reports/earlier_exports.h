#pragma once
// Exports that older versions wrote straight into the data folder, before each user had an
// Exports folder: "VESKA_it_<patient code>_<yyyy-MM-dd_HH-mm-ss>.csv|.rtf|.pdf". They hold a
// patient's details, so they go into the Exports folder of the patient they belong to (and are
// deleted with that patient). Only what can be told for certain is moved: the name names the
// patient code of exactly one user and the file's own patient block is that user's, word for
// word (a summary goes with the document it was made beside). Nothing is ever given to a user
// on a guess: what cannot be told stays where it is and is named in the log.
#include <QString>
#include <QStringList>

namespace veska {

struct EarlierExports {
    QStringList moved;      // their new paths, in their user's Exports folder
    QStringList removed;    // temporaries of an export cut short
    QStringList unclaimed;  // whose they are cannot be told: left in the data folder
};

// Looks through the data folder `root` (the users' folders inside it) and moves what can be told.
EarlierExports AdoptEarlierExports(const QString& root);

}  // namespace veska
