#pragma once

#include <optional>

class App;
class SingleInstance;

// One program per user, as the program's start and its running self see it.
namespace SecondStart {

// The first thing a start does: when another program of the user's runs, asks it to
// come forward and returns the status this start ends with; when it shows on another
// display, or does not answer, this start says so in a window of its own. A settings
// folder of another user's is not written into: the start says so and ends with 1.
std::optional<int> handOver(SingleInstance &one, int &argc, char **argv);

// Once the application is made: each later start brings forward what the user must
// answer (a modal) or else the browser, shown normal, with the notice that start came
// with. A start before the launch is over is answered when it is. Once the quit has
// begun, a later start is told so, brings forward what the quit asks, and waits to be
// the program; answering stops as the program has closed.
void answer(SingleInstance &one, App &app);

} // namespace SecondStart
