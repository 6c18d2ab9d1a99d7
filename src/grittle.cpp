// grittle.cpp: the program's entry point.
#include "main.h"

int main()
{
    init();
    main_loop_run();
    cleanup();
    return 0;
}
