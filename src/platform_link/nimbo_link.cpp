#include "platform_link/nimbo_link.h"

#include <QtGlobal>

namespace veska {

NimboLink* NimboLink::current_ = nullptr;

NimboLink::NimboLink() : previous_(current_) { current_ = this; }

NimboLink::~NimboLink() {
    if (current_ == this) current_ = previous_;
}

NimboLink& NimboLink::Current() {
    if (!current_) qFatal("the platform link is used, but the entry point owns none");
    return *current_;
}

}  // namespace veska
