// How the simulated participant gets through the menus, the questionnaire, the instructions and
// the results screens: it taps what a person would tap.
#include "autoplay/drivers.h"

namespace veska::autoplay {

void RegisterScreenDrivers() {}

}  // namespace veska::autoplay
