#pragma once

namespace Playfield {

// What a framework button does; GameDataPaths::buttonPath gives its image.
enum ButtonRole : int {
    ButtonRoleBackToList = 8, // leave the game for the exercise list
    ButtonRoleCheckMark = 9, // marks a chosen option
    ButtonRoleNext = 37, // on to the next exercise
};

} // namespace Playfield
