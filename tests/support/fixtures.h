#pragma once
// Sound files the tests make themselves.

#include <QByteArray>
#include <QString>

namespace selvio::test {

struct ToneParameters {
    int format = 0;  // libsndfile major format | subtype, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16
    int sampleRate = 44100;
    int channels = 2;
    double seconds = 0.5;
    double frequency = 440.0;
    double amplitude = 0.5;
};

// Writes a sine tone; returns false when libsndfile could not write it.
bool writeTone(const QString& path, const ToneParameters& spec);
// A short 16-bit stereo WAV tone.
bool writeWav(const QString& path, double seconds, double frequency = 440.0);
// Writes bytes as they are (an empty, non-audio or damaged file).
bool writeBytes(const QString& path, const QByteArray& bytes);
// Copies the first bytes of source to target: a file cut short.
bool writeTruncated(const QString& source, const QString& target, qint64 bytes);

}  // namespace selvio::test
