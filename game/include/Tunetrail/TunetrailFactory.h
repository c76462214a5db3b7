#pragma once

#include <Playfield/GameWidgetFactory.h>
#include <Tunetrail/tunetrail_export.h>

#include <memory>

namespace Tunetrail {

// What the frame asks of the melody game: the most points an exercise can give, its pre-game dialog
// and a running game. Holds nothing; both widget requests read the exercise's score anew.
class TUNETRAIL_EXPORT TunetrailFactory : public Playfield::GameWidgetFactory::Factory
{
public:
    ~TunetrailFactory() override;

    // A perfect performance, played on a copy of the context, so the live one stays as it was.
    float estimateMaxPoints(std::shared_ptr<Playfield::GameplayContext> context) override;
    [[nodiscard]] QWidget* createPreGameWidget(std::shared_ptr<Playfield::GameplayContext> context) override;
    [[nodiscard]] QWidget* createGameWidget(
        std::shared_ptr<Playfield::GameplayContext> context, Playfield::GameControlWidget* parent) override;
};

} // namespace Tunetrail
