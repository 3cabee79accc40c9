#include "host/application.h"

int main(int argc, char** argv)
{
    return nomeva::host::runApplication(argc, argv);
}
