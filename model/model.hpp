// SPDX-License-Identifier: MIT
// The swarm model in one include: the world, the random generator, the scenario, the direction
// table and the steering step. No display and no window behind any of it.
#pragma once

#include "model/checks.hpp"
#include "model/directions.hpp"
#include "model/random.hpp"
#include "model/scenario.hpp"
#include "model/steering.hpp"
#include "model/world.hpp"
