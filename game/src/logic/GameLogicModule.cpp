/*
 * Feeds the first input channel of an audio module to a level detector and then to the game logic,
 * block by block, and puts no sound out. prepare hands the module's sample rate to both, so it
 * belongs before the first process call.
 */
#include <Tunetrail/GameLogicModule.h>

#include <Tunetrail/TunetrailLogic.h>

#include <Basalt/Trace.h>
#include <Signalry/LevelProblemDetector.h>

#include <atomic>

namespace Tunetrail {

using Basalt::Trace;

namespace {

// Only counts up, so an id is not reused when a module goes away; the first module gets number 1.
std::atomic<int> s_moduleCount{0};

} // namespace

GameLogicModule::GameLogicModule()
    : m_levelProblemDetector(std::make_shared<Signalry::LevelProblemDetector>())
{
    setId(moduleId(s_moduleCount.fetch_add(1) + 1));
}

GameLogicModule::~GameLogicModule() = default;

// Pads to four digits: 7 gives game-logic-module-0007. Longer numbers are not cut, so 12345 keeps
// its five digits.
QByteArray GameLogicModule::moduleId(int number)
{
    return QByteArray("game-logic-module-") + QByteArray::number(number).rightJustified(4, '0');
}

bool GameLogicModule::prepare(int& inputs, int& outputs)
{
    Trace::debug("GameLogicModule::prepare # IN");
    inputs = 1;
    outputs = 0;
    m_operating = true;
    m_levelProblemDetector->setSampleRate(float(sampleRate()));
    // Missing logic does not make prepare fail: the module still runs and the level detector still
    // gets its blocks.
    if (m_gameLogic)
        m_gameLogic->prepare(float(sampleRate()));
    else
        Trace::error("GameLogicModule::prepare # No game logic: the module hears nothing");
    Trace::debug("GameLogicModule::prepare # DONE");
    return true;
}

void GameLogicModule::process(float** in, float**, int frames, const Audioweave::CallbackTime&)
{
    m_levelProblemDetector->process(in[0], frames);
    if (m_gameLogic)
        m_gameLogic->update(in[0], frames);
}

bool GameLogicModule::stop()
{
    m_operating = false;
    return true;
}

void GameLogicModule::dumpInfo(FILE* file) const
{
    if (m_gameLogic)
        m_gameLogic->dumpInfo(file);
}

} // namespace Tunetrail
