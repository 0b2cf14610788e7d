#include "analysis/peak_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/flight_input.h"
#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

constexpr double kTopSmoothingSeconds = 9;  // half-window locating the top through the noise
constexpr int kReweightings = 6;
constexpr double kBisquareWidth = 4.685;  // in robust standard deviations
constexpr std::size_t kFewestSamples = 5;
constexpr std::size_t kFewestEachSide = 3;  // fitted samples on each side of the vertex

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The inverse of a symmetric 3x3 matrix; false when it is singular.
bool invert(const Matrix3& m, Matrix3& inverse) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return true;
}

struct Sample {
  double t, x, y;
};

struct Quadratic {
  std::array<double, 3> coef{};  // c, b, a: y = c + b u + a u^2
  Matrix3 covariance{};
  std::vector<double> residuals;
  double sigma = 0;
  bool ok = false;
};

Quadratic weightedFit(const std::vector<Sample>& s, double centre, const std::vector<double>& w) {
  Matrix3 m{};
  std::array<double, 3> v{};
  double weights = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double u = s[i].x - centre;
    const std::array<double, 3> basis{1.0, u, u * u};
    for (int r = 0; r < 3; ++r) {
      v[r] += w[i] * basis[r] * s[i].y;
      for (int c = 0; c < 3; ++c) m[r][c] += w[i] * basis[r] * basis[c];
    }
    weights += w[i];
  }
  Quadratic q;
  Matrix3 inverse{};
  if (weights < 4 || !invert(m, inverse)) return q;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) q.coef[r] += inverse[r][c] * v[c];
  }
  double squares = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double u = s[i].x - centre;
    q.residuals.push_back(s[i].y - (q.coef[0] + q.coef[1] * u + q.coef[2] * u * u));
    squares += w[i] * q.residuals.back() * q.residuals.back();
  }
  q.sigma = std::sqrt(squares / (weights - 3));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) q.covariance[r][c] = inverse[r][c] * q.sigma * q.sigma;
  }
  q.ok = true;
  return q;
}

// Tukey's bisquare weights from the residuals' median absolute deviation,
// so that a spike or a missed reading does not move the vertex.
std::vector<double> bisquareWeights(const std::vector<double>& residuals) {
  std::vector<double> absolute;
  for (double r : residuals) absolute.push_back(std::fabs(r));
  const double scale = std::max(percentile(absolute, 0.5) / 0.6745, 0.5);
  std::vector<double> w;
  for (double r : residuals) {
    const double z = r / (kBisquareWidth * scale);
    w.push_back(std::fabs(z) >= 1 ? 0.0 : (1 - z * z) * (1 - z * z));
  }
  return w;
}

Quadratic robustFit(const std::vector<Sample>& s, double centre) {
  std::vector<double> w(s.size(), 1.0);
  Quadratic q = weightedFit(s, centre, w);
  for (int k = 0; k < kReweightings && q.ok; ++k) {
    w = bisquareWeights(q.residuals);
    Quadratic next = weightedFit(s, centre, w);
    if (!next.ok) break;
    q = std::move(next);
  }
  return q;
}

// The noise about the curve: the residuals of a cubic fitted with the
// quadratic's final weights. The exhaust falls faster lean of peak than
// rich of it, which the quadratic cannot follow; what it misses is not
// noise (it moves every cylinder's vertex alike, and the spread not), so
// the cubic takes it out before the noise is measured.
struct Noise {
  double sigma = 0;
  std::vector<double> residuals;
};

bool solve4(std::array<std::array<double, 5>, 4> m, std::array<double, 4>& x) {
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    }
    if (!(std::fabs(m[pivot][col]) > 1e-12)) return false;
    std::swap(m[col], m[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double k = m[r][col] / m[col][col];
      for (int c = col; c < 5; ++c) m[r][c] -= k * m[col][c];
    }
  }
  for (int r = 0; r < 4; ++r) x[r] = m[r][4] / m[r][r];
  return true;
}

Noise noiseAboutCubic(const std::vector<Sample>& s, double centre, const Quadratic& q) {
  const std::vector<double> w = bisquareWeights(q.residuals);
  std::array<std::array<double, 5>, 4> m{};
  double weights = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double u = s[i].x - centre;
    const std::array<double, 4> basis{1.0, u, u * u, u * u * u};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m[r][c] += w[i] * basis[r] * basis[c];
      m[r][4] += w[i] * basis[r] * s[i].y;
    }
    weights += w[i];
  }
  std::array<double, 4> coef{};
  if (weights < 6 || !solve4(m, coef)) return {q.sigma, q.residuals};
  Noise n;
  double squares = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double u = s[i].x - centre;
    n.residuals.push_back(s[i].y - (coef[0] + u * (coef[1] + u * (coef[2] + u * coef[3]))));
    squares += w[i] * n.residuals.back() * n.residuals.back();
  }
  n.sigma = std::sqrt(squares / (weights - 4));
  return n;
}

// How much correlated residuals widen the error: the residuals'
// correlations over up to a minute, with Bartlett's weights (a probe's slow
// drift and its lag make neighbouring residuals alike).
constexpr double kCorrelationSeconds = 60;
constexpr double kMostWidening = 10;

double correlationFactor(const std::vector<Sample>& samples, const std::vector<double>& residuals) {
  double same = 0;
  for (double r : residuals) same += r * r;
  if (!(same > 0) || samples.size() < 2) return 1.0;
  const double spacing = (samples.back().t - samples.front().t) / static_cast<double>(samples.size() - 1);
  const std::size_t lags = std::min(samples.size() / 3,
                                    static_cast<std::size_t>(kCorrelationSeconds / std::max(spacing, 1.0)));
  double factor = 1;
  for (std::size_t k = 1; k <= lags; ++k) {
    double together = 0;
    for (std::size_t i = 0; i + k < residuals.size(); ++i) together += residuals[i] * residuals[i + k];
    factor += 2 * (1 - static_cast<double>(k) / static_cast<double>(lags + 1)) * together / same;
  }
  return std::clamp(factor, 1.0, kMostWidening);
}

// Whether the leg reads well below its top both before it and after it
// (the samples just after the leg counted, smoothed as those at its end
// are: a slow probe's fall may show only there).
bool peaks(const std::vector<double>& smooth, std::size_t top, const std::vector<double>& temperature,
           const std::vector<double>& after, double fall) {
  const double topValue = smooth[top];
  double lowestBefore = topValue, lowestAfter = topValue;
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    if (!isAvailable(smooth[i])) continue;
    (i < top ? lowestBefore : lowestAfter) = std::min(i < top ? lowestBefore : lowestAfter, smooth[i]);
  }
  std::vector<double> tail(temperature.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(temperature.size(), 2)),
                           temperature.end());
  for (double v : after) {
    tail.push_back(v);
    double sum = 0;
    int n = 0;
    for (std::size_t k = tail.size() >= 3 ? tail.size() - 3 : 0; k < tail.size(); ++k) {
      if (isAvailable(tail[k])) sum += tail[k], ++n;
    }
    if (n > 0) lowestAfter = std::min(lowestAfter, sum / n);
  }
  return lowestBefore <= topValue - fall && lowestAfter <= topValue - fall;
}

}  // namespace

PeakFit fitPeak(const std::vector<double>& seconds, const std::vector<double>& fuelFlow,
                const std::vector<double>& temperature, const std::vector<double>& after,
                const PeakFitLimits& limits) {
  PeakFit fit;
  const std::vector<double> smooth = movingMean(seconds, temperature, kTopSmoothingSeconds);
  std::size_t top = 0;
  bool found = false;
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    if (!isAvailable(smooth[i]) || !isAvailable(fuelFlow[i])) continue;
    if (!found || smooth[i] > smooth[top]) top = i, found = true;
  }
  if (!found) return fit;
  const double topValue = smooth[top];
  fit.peaked = peaks(smooth, top, temperature, after, limits.fall);
  // The run of samples around the top that read within nearTop of it.
  std::size_t first = top, last = top;
  while (first > 0 && !(smooth[first - 1] < topValue - limits.nearTop)) --first;
  while (last + 1 < smooth.size() && !(smooth[last + 1] < topValue - limits.nearTop)) ++last;
  std::vector<Sample> near;
  for (std::size_t i = first; i <= last; ++i) {
    if (isAvailable(temperature[i]) && isAvailable(fuelFlow[i])) near.push_back({seconds[i], fuelFlow[i], temperature[i]});
  }
  fit.samples = near.size();
  if (near.size() < kFewestSamples) return fit;
  fit.centre = fuelFlow[top];
  const Quadratic q = robustFit(near, fit.centre);
  if (!q.ok) return fit;
  fit.c = q.coef[0], fit.b = q.coef[1], fit.a = q.coef[2];
  fit.from = fit.to = near.front().x;
  for (const Sample& s : near) fit.from = std::min(fit.from, s.x), fit.to = std::max(fit.to, s.x);
  const bool cap = fit.a < 0;
  const double u = cap ? -fit.b / (2 * fit.a) : 0.0;
  fit.fuelFlow = fit.centre + u;
  fit.temperature = fit.c + fit.b * u + fit.a * u * u;
  // The delta method on u = -b / 2a, with the noise about the cubic and
  // widened for its correlation.
  const Matrix3& v = q.covariance;
  const Noise noise = noiseAboutCubic(near, fit.centre, q);
  const double perSigma = q.sigma > 0 ? noise.sigma * noise.sigma / (q.sigma * q.sigma) : 0.0;
  const double variance = perSigma * (v[1][1] + 4 * u * v[1][2] + 4 * u * u * v[2][2]) / (4 * fit.a * fit.a);
  fit.standardError =
      cap ? std::sqrt(std::max(variance, 0.0) * correlationFactor(near, noise.residuals) + limits.leastError * limits.leastError)
          : 0.0;
  // Bracketed: a cap whose vertex lies among the fitted fuel flows, in a leg
  // whose temperature peaks.
  std::size_t richer = 0, leaner = 0;
  for (const Sample& s : near) (s.x > fit.fuelFlow ? richer : leaner) += 1;
  fit.bracketed = fit.peaked && cap && richer >= kFewestEachSide && leaner >= kFewestEachSide;
  return fit;
}

}  // namespace torvix::analysis
