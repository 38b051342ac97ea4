#pragma once
// The working surface on the setup engine: the real page group, result
// setups, report group, print list, standard values and products on the
// main window's controls.
#include <memory>

#include "app/main/WorkSurface.h"

namespace app {

std::unique_ptr<TWorkSurface> MakeSetupSurface(TfoMain& form);

}  // namespace app
