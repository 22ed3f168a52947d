/*
 * Ties the members of the session header and of the free-play lists to their field names. Both
 * tables are function-local statics, built on the first call and shared by later ones.
 */
#include "storage/session_storage.h"

#include "storage/field_codecs.h"

namespace veska {

const FieldTable& SessionStorage::Fields() {
    using R = SessionStorage;
    // The five task record pointers have no entry, so code that walks this table sees the header
    // alone.
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("SessionFileId", &R::SessionFileId),
        MakeField<R>("stage", &R::stage),
        MakeField<R>("tmtSkipped", &R::tmtSkipped),
    });
    return table;
}

const FieldTable& AdHocStorage::Fields() {
    using R = AdHocStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("CRTModulesCompleted", &R::CRTModulesCompleted),
        MakeField<R>("NBackModulesCompleted", &R::NBackModulesCompleted),
        MakeField<R>("DSSTModulesCompleted", &R::DSSTModulesCompleted),
        MakeField<R>("TMTModulesCompleted", &R::TMTModulesCompleted),
        MakeField<R>("QuestionaireModulesCompleted", &R::QuestionaireModulesCompleted),
    });
    return table;
}

}  // namespace veska
