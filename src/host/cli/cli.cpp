#include "host/cli/cli.h"

#include <ostream>

namespace nomeva::cli {

int runCli(const std::vector<std::string>&, std::ostream&, std::ostream& err)
{
    err << "Comando non disponibile.\n";
    return 2;
}

} // namespace nomeva::cli
