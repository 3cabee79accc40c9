/*
 * Prepares the start heap, then runs the application and returns its exit code.
 */
#include "host/application.h"
#include "host/start_heap.h"

int main(int argc, char** argv)
{
    nomeva::host::prepareStartHeap();
    return nomeva::host::runApplication(argc, argv);
}
