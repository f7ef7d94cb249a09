#ifndef CANDIDATESCORER_H
#define CANDIDATESCORER_H

#include "point.h"
#include "randomgenerator.h"
#include "visitstate.h"

#include <concepts>
#include <cstdint>

// What the synthesis loop asks of a scorer. A scorer is set up once per run and
// only read afterwards, so that visits on two threads can share it; what a visit
// needs of its own lives in a Scratch that each thread holds. Every scorer must
// choose exactly what FillWorkspace::tryCandidate() chooses.
template<class S>
concept CandidateScorer = std::default_initializable<typename S::Scratch>
    && requires(const S &scorer, typename S::Scratch &scratch, VisitState &visit, const Point *points, int count,
                RandomGenerator &rng, const NeighbourSet &next, std::uint32_t draws) {
           // Per visit, after its neighbours have been gathered into visit.
           scorer.beginVisit(scratch, visit);
           // As tryCandidate() on each allowed point in turn while visit.bestScore
           // is not 0; points not allowed are passed over. The points are inside
           // the source region. Returns how many were scored.
           { scorer.tryCandidates(scratch, visit, points, count) } -> std::same_as<int>;
           // Up to count random candidates from the source points, two 15-bit draws
           // from rng each, reduced by the number of points, stopping once
           // visit.bestScore is 0. Returns how many were scored; rng is left past
           // exactly their draws.
           { scorer.tryRandomCandidates(scratch, visit, rng, count) } -> std::same_as<int>;
           // After the candidates: the source pixel of visit.bestPoint.
           { scorer.chosenColour(scratch, visit) } -> std::same_as<QRgb>;
           // Whether foresee() does anything: a caller may skip gathering the
           // next visit's neighbours otherwise.
           { scorer.looksAhead() } -> std::same_as<bool>;
           // Before tryRandomCandidates(): the next visit this scratch serves will
           // likely have these neighbours and draw its random candidates from the
           // state draws steps past this visit's. Only a hint for fetching ahead;
           // it never changes what a visit chooses, right or wrong.
           scorer.foresee(scratch, next, draws);
       };

#endif
