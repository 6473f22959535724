# References for the survival regression and proportional hazards fits of
# Fit Model, from R 4.2 with survival:
#   Rscript regrefs.R   (in this folder) writes lungreg.tab, ties.tab and
# regrefs.tsv (a key, then its numbers).
# lung: censor = (status == 1), time ~ age + sex, sex as a number.
# ties.tab: a small hand-made set with tied times and censoring.
# Log-likelihoods of the fits on ln t (Weibull, lognormal, exponential)
# leave out the Jacobian: R's loglik plus the sum of ln t over the events;
# the normal's is R's own. Scales are sigma, their errors sigma * SE(log sigma).
# Effect tests are likelihood ratios of refits without the effect; profile
# limits are roots of the profile likelihood, refitting with an offset.
suppressMessages(library(survival))
options(digits = 15)
out <- file("regrefs.tsv", "w")
writeLines("key\tvalues", out)
put <- function(key, v) writeLines(paste(c(key, format(v, digits = 15)), collapse = "\t"), out)

l <- data.frame(time = lung$time, censor = as.integer(lung$status == 1), age = lung$age, sex = lung$sex)
write.table(l, "lungreg.tab", sep = "\t", quote = FALSE, row.names = FALSE)
h <- data.frame(time = c(5, 5, 5, 8, 8, 10, 12, 12, 15, 18, 18, 20, 25, 30),
                censor = c(0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1),
                x = c(1.2, 0.5, 2.0, 1.5, 0.3, 2.2, 0.8, 1.1, 1.9, 0.4, 1.6, 0.9, 0.2, 1.3),
                z = c(0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0))
write.table(h, "ties.tab", sep = "\t", quote = FALSE, row.names = FALSE)

q <- qchisq(0.95, 1)
for (d in c("weibull", "lognormal", "exponential", "gaussian")) {
  jac <- if (d == "gaussian") 0 else sum(log(l$time[l$censor == 0]))
  fit <- function(f, off = NULL) {
    if (is.null(off)) survreg(f, data = l, dist = d) else survreg(f, data = cbind(l, off = off), dist = d)
  }
  f <- fit(Surv(time, 1 - censor) ~ age + sex)
  ll <- f$loglik + jac
  se <- sqrt(diag(f$var))
  put(paste0(d, ".coef"), coef(f))
  put(paste0(d, ".se"), se[1:3])
  if (d != "exponential") put(paste0(d, ".scale"), c(f$scale, f$scale * se[4]))
  put(paste0(d, ".loglik"), ll)        # reduced (intercept only), full
  put(paste0(d, ".chisq"), 2 * diff(f$loglik))
  a <- fit(Surv(time, 1 - censor) ~ sex); s <- fit(Surv(time, 1 - censor) ~ age)
  put(paste0(d, ".lr"), c(2 * (f$loglik[2] - a$loglik[2]), 2 * (f$loglik[2] - s$loglik[2])))
  # Profile limits of the age slope.
  prof <- function(b) {
    g <- fit(Surv(time, 1 - censor) ~ sex + offset(off), off = b * l$age)
    2 * (f$loglik[2] - g$loglik[2]) - q
  }
  b <- coef(f)["age"]
  put(paste0(d, ".agelim"), c(uniroot(prof, c(b - 10 * se[2], b), tol = 1e-10)$root, uniroot(prof, c(b, b + 10 * se[2]), tol = 1e-10)$root))
}

cox <- function(data, f) coxph(f, data = data, ties = "breslow")
for (set in c("lung", "ties")) {
  data <- if (set == "lung") l else h
  f <- if (set == "lung") Surv(time, 1 - censor) ~ age + sex else Surv(time, 1 - censor) ~ x + z
  m <- cox(data, f)
  put(paste0(set, ".cox.coef"), coef(m))
  put(paste0(set, ".cox.se"), sqrt(diag(m$var)))
  put(paste0(set, ".cox.loglik"), m$loglik)        # at 0, at the estimates
  put(paste0(set, ".cox.logtest"), c(summary(m)$logtest[1:2]))
  put(paste0(set, ".cox.rr"), exp(coef(m)))
  vars <- all.vars(f)[3:4]
  lr <- c()
  for (v in vars) {
    g <- cox(data, update(f, as.formula(paste(". ~ . -", v))))
    lr <- c(lr, 2 * (m$loglik[2] - g$loglik[2]))
  }
  put(paste0(set, ".cox.lr"), lr)
  lims <- c()
  for (k in 1:2) {
    other <- vars[3 - k]
    prof <- function(b) {
      dd <- data; dd$off <- b * data[[vars[k]]]
      g <- cox(dd, as.formula(paste("Surv(time, 1 - censor) ~", other, "+ offset(off)")))
      2 * (m$loglik[2] - g$loglik[2]) - q
    }
    b <- coef(m)[k]; s <- sqrt(m$var[k, k])
    lims <- c(lims, uniroot(prof, c(b - 10 * s, b), tol = 1e-10)$root, uniroot(prof, c(b, b + 10 * s), tol = 1e-10)$root)
  }
  put(paste0(set, ".cox.limits"), lims)  # lower, upper of each parameter
  # The baseline at the mean of the covariates (R leaves 0/1 ones uncentred).
  nd <- as.data.frame(lapply(data[vars], mean))
  sf <- survfit(m, newdata = nd)
  ev <- sf$n.event > 0
  put(paste0(set, ".cox.base.time"), sf$time[ev])
  put(paste0(set, ".cox.base.surv"), sf$surv[ev])
  put(paste0(set, ".cox.means"), unlist(nd))
}
close(out)
