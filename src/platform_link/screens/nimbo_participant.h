#pragma once
// The research-platform edition has no user list: the device keeps one participant of its own,
// created when it is enrolled, so every session has a user folder to be stored in.
namespace veska {

struct NimboParticipant {
    // Selects the device's participant, creating it when there is none yet, and sets the storage
    // up for it. Nothing changes when one is selected already.
    static void Ensure();
};

}  // namespace veska
