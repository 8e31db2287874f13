/*
 * Hands the process arguments to torvane::run and returns its exit status.
 */
#include "src/lib/startup.hpp"

int main(int argc, char** argv) { return torvane::run(argc, argv); }
