#pragma once
// The user's details, edited on the settings screen. Texts stay unset until entered.
#include <optional>

#include "storage/abstract_storage.h"

namespace veska {

class UserStorage : public AbstractStorage {
    VESKA_RECORD(UserStorage, AbstractStorage)
public:
    std::optional<QString> patientCode;
    std::optional<QString> physicianEmail;
    std::optional<QString> educationLevel;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::int32_t age = 0;
    bool male = false;
    bool leftHanded = false;
    bool dataCollection = false;
};

}  // namespace veska
