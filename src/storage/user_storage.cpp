/*
 * Ties the user's details to their field names in one table, built on the first call and shared
 * afterwards. A member added to the class needs an entry here too, or code using the table misses
 * it.
 */
#include "storage/user_storage.h"

#include "storage/field_codecs.h"

namespace veska {

const FieldTable& UserStorage::Fields() {
    using R = UserStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("patientCode", &R::patientCode),
        MakeField<R>("physicianEmail", &R::physicianEmail),
        MakeField<R>("educationLevel", &R::educationLevel),
        MakeField<R>("location", &R::location),
        MakeField<R>("notes", &R::notes),
        MakeField<R>("age", &R::age),
        MakeField<R>("male", &R::male),
        MakeField<R>("leftHanded", &R::leftHanded),
        MakeField<R>("dataCollection", &R::dataCollection),
    });
    return table;
}

}  // namespace veska
