// The command client's entry procedure, selvioplayer-ctl: one reading of the command line and the
// command handed to the running player (instance/command_line.h). Nothing of Qt is linked.

#include "instance/command_line.h"

int main(int argc, char** argv) { return selvio::instance::runCommandLine(argc, argv); }
