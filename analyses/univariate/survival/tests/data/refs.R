# References for the Survival platform's tests, from R 4.2 with survival:
#   Rscript refs.R   (in this folder) writes aml.tab, lung.tab, lung3.tab,
# zero2.tab, zero3.tab, mgus2.tab
# and refs.txt. Censor = 1 - status (aml), status == 1 (lung).
# The group tables list every distinct time: summary(censored = TRUE).
# Standard errors where S = 0 are NaN in R and 0 in the program.
# Wilcoxon is Gehan's statistic (weights n_j), written out here because
# survdiff's rho = 1 weights by S(t-) instead.
# Restricted means per group end at that group's last event time; their
# errors are R's times sqrt(E/(E - 1)).
# Log-likelihoods of the Weibull and lognormal fits are on ln t without the
# Jacobian: R's loglik plus the sum of ln t over the events; the
# exponential's is on t, R's own.
suppressMessages(library(survival))
options(digits = 15)
out <- file("refs.txt", "w")
put <- function(key, v) writeLines(paste(key, paste(format(v, digits = 15), collapse = " ")), out)

a <- data.frame(time = aml$time, censor = 1 - aml$status, group = as.character(aml$x))
write.table(a, "aml.tab", sep = "\t", quote = FALSE, row.names = FALSE)
l <- data.frame(time = lung$time, censor = as.integer(lung$status == 1), sex = lung$sex)
write.table(l, "lung.tab", sep = "\t", quote = FALSE, row.names = FALSE)
m <- mgus2
etime <- ifelse(m$pstat == 1, m$ptime, m$futime)
event <- ifelse(m$pstat == 1, 1, 2 * m$death)
g <- data.frame(time = etime, censor = as.integer(event == 0), cause = ifelse(event == 0, NA, event),
                sex = as.character(m$sex))
g <- g[!is.na(g$time), ]
write.table(g, "mgus2.tab", sep = "\t", quote = FALSE, row.names = FALSE, na = "")

gehan <- function(time, status, grp) {
  lv <- sort(unique(grp)); G <- length(lv)
  tt <- sort(unique(time[status == 1]))
  U <- rep(0, G); V <- matrix(0, G, G)
  for (t in tt) {
    r <- time >= t; n <- sum(r); e <- sum(time == t & status == 1)
    ni <- sapply(lv, function(k) sum(r & grp == k))
    ei <- sapply(lv, function(k) sum(time == t & status == 1 & grp == k))
    U <- U + n * (ei - ni * e / n)
    if (n > 1) V <- V + n^2 * (diag(ni) * n - ni %o% ni) * (n - e) * e / ((n - 1) * n^2)
  }
  k <- G - 1
  c(sum(U[1:k] * solve(V[1:k, 1:k, drop = FALSE], U[1:k])), k)
}

groups <- function(key, time, status, grp) {
  lv <- sort(unique(grp))
  for (k in seq_along(lv)) {
    s <- grp == lv[k]
    f <- survfit(Surv(time[s], status[s]) ~ 1)
    su <- summary(f, censored = TRUE)
    p <- paste0(key, ".", k - 1)
    put(paste0(p, ".time"), su$time)
    put(paste0(p, ".nrisk"), su$n.risk)
    put(paste0(p, ".nevent"), su$n.event)
    put(paste0(p, ".surv"), su$surv)
    put(paste0(p, ".stderr"), ifelse(su$surv == 0, 0, su$std.err))
    last <- max(time[s & status == 1])
    E <- sum(status[s])
    rt <- summary(f, rmean = last)$table
    put(paste0(p, ".rmean"), rt[["rmean"]])
    put(paste0(p, ".rmeanse"), rt[["se(rmean)"]] * sqrt(E / (E - 1)))
  }
  f <- survfit(Surv(time, status) ~ 1)
  su <- summary(f, censored = TRUE)
  put(paste0(key, ".all.surv"), su$surv)
  d <- survdiff(Surv(time, status) ~ grp)
  put(paste0(key, ".logrank"), c(d$chisq, length(lv) - 1, pchisq(d$chisq, length(lv) - 1, lower.tail = FALSE)))
  w <- gehan(time, status, grp)
  put(paste0(key, ".wilcoxon"), c(w, pchisq(w[1], w[2], lower.tail = FALSE)))
}
groups("aml", aml$time, aml$status, as.character(aml$x))
groups("lung", lung$time, as.integer(lung$status == 2), lung$sex)
# Three groups: lung by ph.ecog 0, 1, 2 (the one row of 3 and the missing left out).
s <- !is.na(lung$ph.ecog) & lung$ph.ecog < 3
lung3 <- data.frame(time = lung$time[s], censor = as.integer(lung$status[s] == 1), ecog = lung$ph.ecog[s])
write.table(lung3, "lung3.tab", sep = "\t", quote = FALSE, row.names = FALSE)
groups("lung3", lung3$time, 1 - lung3$censor, lung3$ecog)

# Events at time 0: the first time of a group is 0 (two groups, then three
# with ties and a censored row at 0).
z2 <- data.frame(time = c(0, 2, 3, 5, 1, 4, 6, 7), censor = c(0, 0, 1, 0, 0, 0, 0, 0),
                 group = rep(c("A", "B"), each = 4))
write.table(z2, "zero2.tab", sep = "\t", quote = FALSE, row.names = FALSE)
groups("zero2", z2$time, 1 - z2$censor, z2$group)
z3 <- data.frame(time = c(0, 0, 2, 3, 5, 8, 0, 1, 4, 6, 7, 2, 3, 9, 10, 0),
                 censor = c(0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0),
                 group = c(rep("a", 6), rep("b", 5), rep("c", 5)))
write.table(z3, "zero3.tab", sep = "\t", quote = FALSE, row.names = FALSE)
groups("zero3", z3$time, 1 - z3$censor, z3$group)

# Parametric fits of aml's Maintained group, with profile-likelihood limits.
am <- aml[aml$x == "Maintained", ]
jac <- sum(log(am$time[am$status == 1]))
q <- qchisq(0.95, 1)
put("fit.exp.theta", sum(am$time) / sum(am$status))
fe <- survreg(Surv(time, status) ~ 1, data = am, dist = "exponential")
put("fit.exp.loglik", fe$loglik[2])
le <- function(th) sum(log(dsurvreg(am$time[am$status == 1], log(th), 1, "exponential"))) +
  sum(log(1 - psurvreg(am$time[am$status == 0], log(th), 1, "exponential")))
th <- exp(coef(fe)); top <- le(th)
put("fit.exp.limits", c(uniroot(function(x) 2 * (top - le(x)) - q, c(th / 10, th), tol = 1e-12)$root,
                        uniroot(function(x) 2 * (top - le(x)) - q, c(th, th * 10), tol = 1e-12)$root))
# veteran's trt 1 group, exponential, the same way.
v1 <- veteran[veteran$trt == 1, ]
write.table(data.frame(time = v1$time, censor = 1 - v1$status), "veteran1.tab", sep = "\t", quote = FALSE,
            row.names = FALSE)
lv <- function(th) sum(log(dsurvreg(v1$time[v1$status == 1], log(th), 1, "exponential"))) +
  sum(log(1 - psurvreg(v1$time[v1$status == 0], log(th), 1, "exponential")))
tv <- sum(v1$time) / sum(v1$status); topv <- lv(tv)
put("fit.vet.exp", c(tv, uniroot(function(x) 2 * (topv - lv(x)) - q, c(tv / 10, tv), tol = 1e-12)$root,
                     uniroot(function(x) 2 * (topv - lv(x)) - q, c(tv, tv * 10), tol = 1e-12)$root))
for (dist in c("weibull", "lognormal")) {
  fr <- survreg(Surv(time, status) ~ 1, data = am, dist = dist)
  mu <- coef(fr)[[1]]; sg <- fr$scale
  put(paste0("fit.", dist, ".est"), c(mu, sg))
  put(paste0("fit.", dist, ".loglik"), fr$loglik[2] + jac)
  ll <- function(mu, sg) sum(log(dsurvreg(am$time[am$status == 1], mu, sg, dist))) +
    sum(log(1 - psurvreg(am$time[am$status == 0], mu, sg, dist)))
  top <- ll(mu, sg)
  pmu <- function(x) optimize(function(ls) -ll(x, exp(ls)), c(-5, 5), tol = 1e-12)$objective
  psg <- function(x) optimize(function(m) -ll(m, x), c(mu - 20, mu + 20), tol = 1e-12)$objective
  f1 <- function(x) 2 * (pmu(x) + top) - q
  f2 <- function(x) 2 * (psg(x) + top) - q
  put(paste0("fit.", dist, ".limits"), c(uniroot(f1, c(mu - 5, mu), tol = 1e-10)$root,
      uniroot(f2, c(sg / 10, sg), tol = 1e-10)$root, uniroot(f1, c(mu, mu + 5), tol = 1e-10)$root,
      uniroot(f2, c(sg, sg * 10), tol = 1e-10)$root))
}

# Competing causes of mgus2: Weibull of each cause, the other cause censored.
for (k in 1:2) {
  ev <- !is.na(g$cause) & g$cause == k
  pos <- g$time > 0
  fr <- survreg(Surv(time, ev) ~ 1, data = g[pos, ], subset = NULL, dist = "weibull")
  put(paste0("mgus2.cause", k), c(exp(coef(fr)[[1]]), 1 / fr$scale, sum(ev), sum(!ev),
      fr$loglik[2] + sum(log(g$time[ev & pos]))))
}
put("mgus2.zero", sum(g$time == 0))
# A report made after rows 1 to 12 were deleted, with the next 5 rows
# excluded, which are deleted under it: Competing Causes then fits the
# causes of its launch rows (the excluded ones took no part). The Weibull
# fit by direct maximum likelihood, which gives survreg's figures above.
wfit <- function(time, ev) {
  y <- log(time)
  nll <- function(p) { mu <- p[1]; s <- exp(p[2]); w <- (y - mu) / s
    -(sum(w[ev] - exp(w[ev]) - log(s)) + sum(-exp(w[!ev]))) }
  o <- optim(c(mean(y), 0), nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  o <- optim(o$par, nll, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 5000))
  o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-16, maxit = 1000))
  c(exp(o$par[1]), 1 / exp(o$par[2]), -o$value)
}
h <- g[-(1:12), ][-(1:5), ]
for (k in 1:2) {
  ev <- !is.na(h$cause) & h$cause == k
  pos <- h$time > 0
  fw <- wfit(h$time[pos], ev[pos])
  put(paste0("mgus2.later.cause", k), c(fw[1], fw[2], sum(ev), sum(!ev), fw[3]))
}
close(out)
