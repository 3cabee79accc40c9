/*
 * Drops the program name and runs the command line on the standard streams.
 */
#include "host/cli/cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return nomeva::cli::runCli(args, std::cout, std::cerr);
}
