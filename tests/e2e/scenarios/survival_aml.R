# R 4.2 references of survival_aml.scn and survival_fits.scn, from R's own
# aml:  Rscript survival_aml.R  (also writes survival_aml.txt).
suppressMessages(library(survival))
write.table(data.frame("Column 1" = aml$time, "Column 2" = 1 - aml$status, "Column 3" = as.character(aml$x),
                       check.names = FALSE), "survival_aml.txt", sep = "\t",
            quote = FALSE, row.names = FALSE)
d <- survdiff(Surv(time, status) ~ x, data = aml)
print(c(d$chisq, pchisq(d$chisq, 1, lower.tail = FALSE)), digits = 7)
# Gehan's Wilcoxon (weights n_j): tests/data/refs.R in the platform's folder
# gives 2.72331155 and 0.09889265.
q <- qchisq(0.95, 1)
for (g in levels(aml$x)) {
  s <- aml[aml$x == g, ]
  for (dist in c("exponential", "weibull", "lognormal")) {
    f <- survreg(Surv(time, status) ~ 1, data = s, dist = dist)
    mu <- coef(f)[[1]]; sg <- f$scale
    ll <- function(m, sc) sum(log(dsurvreg(s$time[s$status == 1], m, sc, dist))) +
      sum(log(1 - psurvreg(s$time[s$status == 0], m, sc, dist)))
    top <- ll(mu, sg)
    if (dist == "exponential") {
      h <- function(th) 2 * (top - ll(log(th), 1)) - q
      th <- exp(mu)
      print(c(th, uniroot(h, c(th / 10, th), tol = 1e-10)$root, uniroot(h, c(th, th * 10), tol = 1e-10)$root),
            digits = 8)
    } else {
      pm <- function(x) 2 * (optimize(function(l) -ll(x, exp(l)), c(-5, 5), tol = 1e-10)$objective + top) - q
      ps <- function(x) 2 * (optimize(function(m) -ll(m, x), mu + c(-20, 20), tol = 1e-10)$objective + top) - q
      lim <- c(uniroot(pm, c(mu - 5, mu), tol = 1e-10)$root, uniroot(pm, c(mu, mu + 5), tol = 1e-10)$root,
               uniroot(ps, c(sg / 10, sg), tol = 1e-10)$root, uniroot(ps, c(sg, sg * 10), tol = 1e-10)$root)
      print(c(mu, sg, lim), digits = 8)
      if (dist == "weibull") print(c(exp(mu), 1 / sg, exp(lim[1:2]), 1 / lim[4:3]), digits = 8)
    }
  }
}
# [1] 3.39638870 0.06533932
# Maintained: exponential theta and limits; Weibull mu, sigma and limits
# (mu's, then sigma's), scale and shape with theirs; lognormal the same.
# [1]  60.428571  31.246042 140.635082
# [1] 4.09971163 0.96912913 3.38695515 5.09199078 0.60705593 1.86924103
# [1]  60.32288978   1.03185424  29.57576127 162.71346687   0.53497649   1.64729468
# [1] 3.60780699 0.96082768 2.97420380 4.45820095 0.60392435 1.86192509
# Nonmaintained:
# [1] 23.181818 13.535573 44.644063
# [1] 3.22219981 0.63547398 2.78641619 3.65179107 0.41025453 1.08349720
# [1] 25.08323789  1.57362855 16.22277616 38.54363874  0.92293732  2.43751118
# [1] 2.85018585 0.80343605 2.35546745 3.36764500 0.55677522 1.30475397
