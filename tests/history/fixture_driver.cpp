// fixture_driver.cpp — starts the way the app entry will: the launch arguments are stored, then the A1
// and the A3 fixtures are asked, in that order, before anything else. Without a fixture it prints
// "normal-start" and exits 3, standing for the normal start that would follow.
#include <cstdio>

#include "history/a1_acceptance.hpp"
#include "history/a3_acceptance.hpp"
#include "platform/base/launch_args.hpp"

int main(int argc, char** argv) {
    quarn::set_launch_args(argc, argv);
    namespace history = quarn::history;
    if (history::a1_acceptance::requested(quarn::launch_args())) return history::a1_acceptance::run();
    if (history::a3_acceptance::requested(quarn::launch_args())) return history::a3_acceptance::run();
    std::fputs("normal-start\n", stdout);
    return 3;
}
