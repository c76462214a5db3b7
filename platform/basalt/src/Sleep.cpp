/*
 * Blocks the calling thread; zero or a negative count returns at once.
 */
#include <Basalt/Sleep.h>

#include <chrono>
#include <thread>

namespace Basalt {

void sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Basalt
