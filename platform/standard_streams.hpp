// SPDX-License-Identifier: MIT
// Standard input, output and error that a parent left closed. The next descriptor opened would
// take their number: the display's socket as descriptor 1, and the break echo written into it.
#pragma once

namespace flyswarm {

// Called first thing by the program's and the lab's main, before anything opens a descriptor:
// opens /dev/null on each of descriptors 0, 1 and 2 that is closed. True when all three are
// open afterwards.
bool open_closed_standard_streams();

} // namespace flyswarm
