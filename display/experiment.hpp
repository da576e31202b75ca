// The experiment: the still picture, then frames until a key is waiting.
#pragma once

namespace flyswarm {

// Called once by the program entry after the scenario is drawn. Returns with graphics closed.
void SHITEXPERIMENT();

} // namespace flyswarm
