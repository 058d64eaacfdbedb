// The song and the instrument in a recording of the mix.
#include "tools/soundplay/main/MixCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Envelope = std::vector<double>;

// RMS of each window of `window` samples.
Envelope MakeEnvelope(const float* samples, size_t count, size_t window) {
    Envelope envelope(count / window);
    for (size_t w = 0; w < envelope.size(); ++w) {
        double sum = 0.0;
        for (size_t i = 0; i < window; ++i)
            sum += double(samples[w * window + i]) * samples[w * window + i];
        envelope[w] = std::sqrt(sum / double(window));
    }
    return envelope;
}

// Normalised correlation of a[lag + i] with b[i] over their overlap; -1
// when the overlap is shorter than `least`.
double EnvelopeCorrelation(const Envelope& a, const Envelope& b, long lag, size_t least) {
    double ab = 0.0, aa = 0.0, bb = 0.0, sa = 0.0, sb = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const long at = long(i) + lag;
        if (at < 0 || size_t(at) >= a.size()) continue;
        sa += a[size_t(at)];
        sb += b[i];
        ++n;
    }
    if (n < least) return -1.0;
    const double ma = sa / double(n);
    const double mb = sb / double(n);
    for (size_t i = 0; i < b.size(); ++i) {
        const long at = long(i) + lag;
        if (at < 0 || size_t(at) >= a.size()) continue;
        const double x = a[size_t(at)] - ma;
        const double y = b[i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The lag in [from, to] (in a's units) where b best matches a.
long BestLag(const Envelope& a, const Envelope& b, long from, long to, size_t least,
             double* best = nullptr) {
    long bestLag = from;
    double bestValue = -2.0;
    for (long lag = from; lag <= to; ++lag) {
        const double value = EnvelopeCorrelation(a, b, lag, least);
        if (value > bestValue) {
            bestValue = value;
            bestLag = lag;
        }
    }
    if (best != nullptr) *best = bestValue;
    return bestLag;
}

// The lag in samples within ±radius of `around` where the song's loudest
// second matches the mix best, sample by sample.
long RefineLag(const float* mix, size_t mixCount, const float* song, size_t songCount, long around,
               long radius, int rate) {
    const size_t length = size_t(rate);
    if (songCount < length) return around;
    // The loudest second of the song: the clearest match.
    size_t from = 0;
    double loudest = -1.0;
    for (size_t start = 0; start + length <= songCount; start += length / 2) {
        double sum = 0.0;
        for (size_t i = 0; i < length; i += 8) sum += double(song[start + i]) * song[start + i];
        if (sum > loudest) {
            loudest = sum;
            from = start;
        }
    }
    long bestLag = around;
    double best = -2.0;
    for (long lag = around - radius; lag <= around + radius; ++lag) {
        double product = 0.0, mixEnergy = 0.0, songEnergy = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const long at = long(from + i) + lag;
            if (at < 0 || size_t(at) >= mixCount) continue;
            product += double(mix[at]) * song[from + i];
            mixEnergy += double(mix[at]) * mix[at];
            songEnergy += double(song[from + i]) * song[from + i];
        }
        const double value = mixEnergy > 0.0 && songEnergy > 0.0
                                 ? product / std::sqrt(mixEnergy * songEnergy)
                                 : -1.0;
        if (value > best) {
            best = value;
            bestLag = lag;
        }
    }
    return bestLag;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

MixParts FindMixParts(const float* mix, size_t mixCount, const float* song, size_t songCount,
                      const float* take, size_t takeCount, int sampleRate) {
    MixParts parts;
    const size_t coarse = size_t(sampleRate) / 20;  // 50 ms
    const size_t fine = size_t(sampleRate) / 100;   // 10 ms
    const Envelope mixCoarse = MakeEnvelope(mix, mixCount, coarse);
    const Envelope songCoarse = MakeEnvelope(song, songCount, coarse);
    if (mixCoarse.size() < 20 || songCoarse.size() < 20) return parts;
    // The song may start anywhere in the mix, or before it when the game
    // started it past its beginning.
    long lag = BestLag(mixCoarse, songCoarse, -long(songCoarse.size()) / 2,
                       long(mixCoarse.size()) - 10, 20) *
               long(coarse);
    lag = RefineLag(mix, mixCount, song, songCount, lag, long(coarse), sampleRate);
    parts.songLagSeconds = double(lag) / sampleRate;

    // Window by window, the song scaled to the mix and what it leaves.
    const size_t window = 4096;
    std::vector<float> rest(mixCount, 0.0f);
    std::vector<double> matches;
    for (size_t start = 0; start + window <= songCount; start += window) {
        const long at = long(start) + lag;
        if (at < 0 || size_t(at) + window > mixCount) continue;
        double product = 0.0, mixEnergy = 0.0, songEnergy = 0.0;
        for (size_t i = 0; i < window; ++i) {
            product += double(mix[size_t(at) + i]) * song[start + i];
            mixEnergy += double(mix[size_t(at) + i]) * mix[size_t(at) + i];
            songEnergy += double(song[start + i]) * song[start + i];
        }
        // Quiet stretches of the song tell nothing.
        if (songEnergy / double(window) < 1.0e-5 || mixEnergy <= 0.0) continue;
        matches.push_back(product / std::sqrt(mixEnergy * songEnergy));
        const double gain = product / songEnergy;
        for (size_t i = 0; i < window; ++i)
            rest[size_t(at) + i] = float(mix[size_t(at) + i] - gain * song[start + i]);
    }
    parts.songMatch = Median(matches);
    parts.songFound = parts.songMatch >= 0.5;
    if (take == nullptr || !parts.songFound) return parts;

    // The rest against the take, both on the song's time: the take's frame
    // t sounds in the mix at lag + t, a little later through the tone.
    const long fineLag = lag / long(fine);
    const Envelope restEnvelope = MakeEnvelope(rest.data(), rest.size(), fine);
    const Envelope takeEnvelope = MakeEnvelope(take, takeCount, fine);
    const Envelope songEnvelope = MakeEnvelope(song, songCount, fine);
    double best = 0.0;
    const long behind = BestLag(restEnvelope, takeEnvelope, fineLag, fineLag + 50, 200, &best);
    parts.takeMatch = best;
    parts.takeLagSeconds = double(behind - fineLag) * double(fine) / sampleRate;
    parts.songEnvelopeMatch = EnvelopeCorrelation(restEnvelope, songEnvelope, fineLag, 200);
    double sum = 0.0;
    size_t count = 0;
    const double takeLoud = 1.0e-3;  // -60 dBFS
    for (size_t i = 0; i < takeEnvelope.size(); ++i) {
        const long at = long(i) + behind;
        if (takeEnvelope[i] < takeLoud || at < 0 || size_t(at) >= restEnvelope.size()) continue;
        sum += restEnvelope[size_t(at)] * restEnvelope[size_t(at)];
        ++count;
    }
    if (count > 0 && sum > 0.0) parts.restLevelDb = 10.0 * std::log10(sum / double(count));
    parts.takeFound = parts.takeMatch >= 0.5 && parts.takeMatch > parts.songEnvelopeMatch + 0.1 &&
                      parts.restLevelDb > -45.0;
    return parts;
}
