#pragma once
#include "shell/context.hpp"

namespace tolvar {

// The application context compiled from app-config.json, the capability file and packages/app/dist.
// Assembles fixed data only; run on the configuration thread.
shell::Context build_app_context();

}  // namespace tolvar
