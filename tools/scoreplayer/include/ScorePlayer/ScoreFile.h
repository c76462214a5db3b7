#pragma once

#include <QString>

#include <memory>

namespace Scorebase {
class Song;
}

namespace ScorePlayer {

// Reads a MusicXML score from a file into a song.
class ScoreFile
{
public:
    // Larger files are refused before they are read.
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // The song, or null with the reason in error (and traced) when the file cannot be read, is not
    // a MusicXML score, or holds no part or no bar to play.
    [[nodiscard]] static std::shared_ptr<Scorebase::Song> load(const QString& path, QString* error);
};

} // namespace ScorePlayer
