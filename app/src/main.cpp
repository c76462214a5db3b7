/*
 * Hands the command line to the launcher, whose result becomes the exit status.
 */
#include <KorvaleLauncher/Launch.h>

int main(int argc, char** argv)
{
    return KorvaleLauncher::launch(argc, argv, false);
}
