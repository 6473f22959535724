# R 4.2 references of survival_causes.scn, from R's own mgus2:
#   Rscript survival_causes.R  (also writes survival_mgus2.txt)
# time = ptime when progression was seen, else futime; cause 1 progression,
# 2 death, empty when neither was seen (censor 1). Each cause is a Weibull
# fit with the other cause censored: scale exp(coef), shape 1/scale; the
# log-likelihood is on ln t, survreg's plus the sum of ln t over the events.
suppressMessages(library(survival))
m <- mgus2
time <- ifelse(m$pstat == 1, m$ptime, m$futime)
event <- ifelse(m$pstat == 1, 1, 2 * m$death)
g <- data.frame(time, censor = as.integer(event == 0), cause = ifelse(event == 0, NA, event), sex = m$sex)
g <- g[!is.na(g$time), ]
write.table(g, "survival_mgus2.txt", sep = "\t", quote = FALSE, row.names = FALSE, na = "",
            col.names = paste("Column", seq_along(g)))
for (k in 1:2) {
  ev <- !is.na(g$cause) & g$cause == k
  f <- survreg(Surv(time, ev) ~ 1, data = g, dist = "weibull")
  print(c(exp(coef(f)[[1]]), 1 / f$scale, sum(ev), sum(!ev), f$loglik[2] + sum(log(g$time[ev]))), digits = 10)
}
# [1]  805.236869824    1.184898997  115.000000000 1269.000000000 -452.965994451
# [1]   155.3196925505     0.8634869992   860.0000000000   524.0000000000
# [5] -2037.7696535510
