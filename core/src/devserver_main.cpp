/*
 * Entry point of the development server; passes argc and argv to run_devserver.
 */
#include "shell/devserver.hpp"

int main(int argc, char** argv) { return torvane::run_devserver(argc, argv); }
