#pragma once

namespace torvane {

// The development server: the embedded page and the command library over HTTP on loopback.
int run_devserver(int argc, char** argv);

}  // namespace torvane
