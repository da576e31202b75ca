// SPDX-License-Identifier: MIT
// Counts the allocations of a test binary that links allocation_counter.cpp, so a test can show
// that a stretch of code made none.
#pragma once

long allocation_count();
