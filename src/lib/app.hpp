// app.hpp — the process's start and the app's assembly on the desktop host.
#pragma once

#include <string>

#include "platform/host.hpp"

namespace quarn {

// The whole life of the process; returns its exit status. Called once by main, on the main thread.
int run(int argc, char** argv);

}  // namespace quarn

namespace quarn::lib {

// Once, on the main thread, when the event loop is ready. An error is fatal.
[[nodiscard]] Result<void> setup_app(const AppHandle& app);

// The main window's page-load hook.
void on_page_load(const AppHandle& app, PageLoadEvent event);

void on_run_event(const AppHandle& app, RunEvent event);

// A second launch handed its arguments over: bring the window back.
void on_second_instance(const AppHandle& app);

// argv[0] as the process got it; set by run.
std::string& program_path();

}  // namespace quarn::lib
