# Reference for the two-level inverse prediction: R 4.2, glm binomial on
# mtcars (vs on mpg and wt), unweighted and weighted by gear.
# The program's logit is that of the first level (vs = 0), so a target
# probability p of vs = 0 is the x where glm's fitted P(vs = 1) is 1 - p.
# Limits: the x where (eta(x) - logit)^2 = t^2 Var(eta(x)), t at the
# residual df, found by uniroot on either side of the estimate; wt held at
# its (weighted) mean.
# Run: Rscript make_invpred_refs.R (writes invpred_refs.tsv beside it).
options(digits = 15)
mt <- read.delim("mtcars.tsv")
targets <- c(0.5, 0.8, 0.1)
one <- function(w, level, f = vs ~ mpg + wt) {
  d <- mt; d$w <- w
  g <- glm(f, family = binomial, data = d, weights = w,
           control = list(epsilon = 1e-14, maxit = 100))
  b <- coef(g); V <- vcov(g)
  wt0 <- weighted.mean(mt$wt, w)
  tq <- qt(1 - (1 - level) / 2, g$df.residual)
  held <- if (length(b) == 3) wt0 else NULL
  eta <- function(z) sum(c(1, z, held) * b)
  vr <- function(z) { x <- c(1, z, held); as.numeric(t(x) %*% V %*% x) }
  est <- lo <- hi <- numeric(length(targets))
  for (i in seq_along(targets)) {
    y <- qlogis(1 - targets[i])
    est[i] <- uniroot(function(z) eta(z) - y, c(-100, 200), tol = 1e-13)$root
    h <- function(z) (eta(z) - y)^2 - tq^2 * vr(z)
    # Far from the estimate h stays negative when the slope is not
    # significant at the level: then there are no real limits (NA).
    if (h(est[i] - 200) > 0 && h(est[i] + 200) > 0) {
      lo[i] <- uniroot(h, c(est[i] - 200, est[i]), tol = 1e-13)$root
      hi[i] <- uniroot(h, c(est[i], est[i] + 200), tol = 1e-13)$root
    } else lo[i] <- hi[i] <- NA

  }
  list(means = c(weighted.mean(mt$mpg, w), wt0), est = est, lower = lo, upper = hi,
       df = g$df.residual)
}
# At 95% the mpg slope is not significant (no real limits); at 90% it is.
a <- one(rep(1, nrow(mt)), 0.90)
a95 <- one(rep(1, nrow(mt)), 0.95)
b <- one(mt$gear, 0.90)
con <- file("invpred_refs.tsv", "w")
writeLines("key\tvalues", con)
put <- function(k, v) writeLines(paste(c(k, format(v, digits = 15)), collapse = "\t"), con)
put("targets", targets)
for (nm in names(a)) put(paste0("plain_", nm), a[[nm]])
for (nm in names(b)) put(paste0("gear_", nm), b[[nm]])
# The Fit Y by X pair: vs on mpg alone.
pr <- one(rep(1, nrow(mt)), 0.95, vs ~ mpg)
for (nm in c("est", "lower", "upper", "df")) put(paste0("pair_", nm), pr[[nm]])
put("plain95_est", a95$est)
put("plain95_lower", a95$lower)
close(con)
