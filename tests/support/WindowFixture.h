#pragma once
// A window on the plain virtual backend.

#include "support/VirtualTimeFixture.h"

using WindowFixture = VirtualTimeFixture<platform::VirtualPlatform>;
