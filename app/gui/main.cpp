/*
 * Program entry that passes the arguments to runProgram and returns its exit code.
 */
#include "app/gui/app_main.h"

int main(int argc, char** argv) { return paxodor::gui::runProgram(argc, argv); }
