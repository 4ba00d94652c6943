#pragma once
// The fourteen stock sounds: what each one is and the caption painted on its button. Both the
// painted main picture and the build-time jingle generator read this table, so a caption always
// names the sound its button plays. Plain C++: the generator does not link Qt.

#include <array>
#include <string>

namespace selvio::stock {

enum class Sound {
    News,          // news intro
    Weather,       // weather forecast
    Sports,        // sports news
    Adverts,       // advertising break
    Morning,       // good-morning show opener
    Traffic,       // traffic report
    Applause,      // audience applause
    DrumRoll,      // drum roll with a cymbal crash
    Bell,          // chiming bell
    Fanfare,       // brass fanfare
    TimeSignal,    // time signal pips on the hour
    GoodNight,     // good-night lullaby
    StationIdent,  // the station's sound logo
    BreakingNews,  // breaking-news sting
};

struct StockSound {
    Sound sound;
    const char* caption;  // UTF-8, Greek capitals
};

inline constexpr int kStockCount = 14;

// The folder beside the program that holds the stock sounds.
inline constexpr const char* kFolder = "db";

// The file name of stock sound i (0..99): the index in two decimal digits, then ".kfa";
// 0 gives "00.kfa", 13 gives "13.kfa".
inline std::string fileName(int index) {
    return std::string{static_cast<char>('0' + index / 10), static_cast<char>('0' + index % 10)} +
           ".kfa";
}

// Index i is stock button i and the file i.kfa (two digits). Buttons 0..3 form the first row of
// the grid, 4..7 the second, 8..11 the third; 12 and 13 stand in the fifth column of rows one and
// two, so neighbouring buttons get contrasting colours.
inline constexpr std::array<StockSound, kStockCount> kStockSounds{{
    {Sound::News, "ΕΙΔΗΣΕΙΣ"},
    {Sound::Weather, "ΚΑΙΡΟΣ"},
    {Sound::Sports, "ΣΠΟΡ"},
    {Sound::Adverts, "ΔΙΑΦΗΜΙΣΕΙΣ"},
    {Sound::Morning, "ΚΑΛΗΜΕΡΑ"},
    {Sound::Traffic, "ΚΥΚΛΟΦΟΡΙΑ"},
    {Sound::Applause, "ΧΕΙΡΟΚΡΟΤΗΜΑΤΑ"},
    {Sound::DrumRoll, "ΤΥΜΠΑΝΑ"},
    {Sound::Bell, "ΚΟΥΔΟΥΝΙ"},
    {Sound::Fanfare, "ΦΑΝΦΑΡΑ"},
    {Sound::TimeSignal, "ΩΡΑ"},
    {Sound::GoodNight, "ΚΑΛΗΝΥΧΤΑ"},
    {Sound::StationIdent, "ΣΗΜΑ ΣΤΑΘΜΟΥ"},
    {Sound::BreakingNews, "ΕΚΤΑΚΤΟ"},
}};

}  // namespace selvio::stock
