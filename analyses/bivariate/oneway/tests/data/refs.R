# References for the one-way tests. Run in this folder:
#   Rscript refs.R > refs.txt
# It also writes the data files the tests read (tab-separated, group codes
# as numbers so that level order is the codes' order).
out <- function(key, v) cat(key, format(v, digits = 17), "\n")

# PlantGrowth: weight by group (1 ctrl, 2 trt1, 3 trt2).
pg <- data.frame(weight = PlantGrowth$weight, group = as.integer(PlantGrowth$group))
write.table(pg, "plant.tab", sep = "\t", row.names = FALSE, quote = FALSE)
g <- factor(pg$group); y <- pg$weight; N <- length(y)
m <- lm(y ~ g); a <- anova(m); s <- summary(m)
out("pg_ss", c(a[1, 2], a[2, 2], sum(a[, 2])))
out("pg_df", c(a[1, 1], a[2, 1], N - 1))
out("pg_F", c(a[1, 4], a[1, 5]))
out("pg_fit", c(s$r.squared, s$adj.r.squared, s$sigma, mean(y), N))
out("pg_mean", tapply(y, g, mean))
out("pg_sd", tapply(y, g, sd))
n <- tapply(y, g, length)
out("pg_seown", tapply(y, g, sd) / sqrt(n))
out("pg_sepool", s$sigma / sqrt(n))
for (lev in 1:3) out(paste0("pg_q", lev), quantile(y[g == lev], c(0, .1, .25, .5, .75, .9, 1), type = 6))
dfe <- N - 3
for (al in c(0.05, 0.01)) {
  k <- if (al == 0.05) "05" else "01"
  out(paste0("pg_t", k), qt(1 - al / 2, dfe))
  # qtukey stops within 1e-4; the root of ptukey is taken to 1e-12.
  qt6 <- uniroot(function(q) ptukey(q, 3, dfe) - (1 - al), c(1, 8), tol = 1e-12)$root
  out(paste0("pg_tukeyq", k), qt6 / sqrt(2))
  hsd <- TukeyHSD(aov(y ~ g), conf.level = 1 - al)$g
  out(paste0("pg_hsdhalf", k), (hsd[, 3] - hsd[, 2]) / 2)  # 2-1, 3-1, 3-2
}
# Many-to-one quantiles of the multivariate t by double integration:
# s = chi_df / sqrt(df); the comparisons correlate through lambda.
pmanyone <- function(d, lambda, df, twosided) {
  inner <- function(s) sapply(s, function(si) {
    integrate(function(z) {
      v <- dnorm(z)
      for (l in lambda) {
        r <- sqrt(1 - l^2)
        v <- v * if (twosided) pnorm((l * z + d * si) / r) - pnorm((l * z - d * si) / r) else pnorm((l * z + d * si) / r)
      }
      v
    }, -Inf, Inf, rel.tol = 1e-10)$value
  })
  dens <- function(s) exp(log(2) + (df / 2) * log(df / 2) - lgamma(df / 2) + (df - 1) * log(s) - df * s^2 / 2)
  integrate(function(s) inner(s) * dens(s), 0, Inf, rel.tol = 1e-10)$value
}
qmanyone <- function(p, lambda, df, twosided)
  uniroot(function(d) pmanyone(d, lambda, df, twosided) - p, c(0.5, 8), tol = 1e-10)$root
lam <- rep(1 / sqrt(2), 2)
out("pg_dunnett05", qmanyone(0.95, lam, dfe, TRUE))
out("pg_dunnett01", qmanyone(0.99, lam, dfe, TRUE))
out("pg_hsu05", qmanyone(0.95, lam, dfe, FALSE))
# Rank tests.
kt <- kruskal.test(y ~ g)
out("pg_kw", c(kt$statistic, kt$p.value))
rk <- rank(y)
vdw <- ave(qnorm(rank(y, ties.method = "first") / (N + 1)), y)
Qv <- sum(tapply(vdw, g, sum)^2 / n); Bv <- sum(vdw^2)
out("pg_vdw", c((N - 1) * Qv / Bv, pchisq((N - 1) * Qv / Bv, 2, lower.tail = FALSE)))
before <- sapply(y, function(v) sum(y < v))
med <- as.numeric(before >= floor((N + 1) / 2))
ct <- suppressWarnings(chisq.test(table(g, med), correct = FALSE))
mstat <- (N - 1) / N * unname(ct$statistic)
out("pg_median", c(mstat, pchisq(mstat, 2, lower.tail = FALSE)))
out("pg_mediansum", tapply(med, g, sum))
out("pg_ranksum", tapply(rk, g, sum))
# Unequal variances.
levene <- function(yy, gg, centre) anova(lm(abs(yy - ave(yy, gg, FUN = centre)) ~ gg))
obrien <- function(yy, gg) {
  nn <- ave(yy, gg, FUN = length); mm <- ave(yy, gg); vv <- ave(yy, gg, FUN = var)
  r <- ((nn - 1.5) * nn * (yy - mm)^2 - 0.5 * vv * (nn - 1)) / ((nn - 1) * (nn - 2))
  anova(lm(r ~ gg))
}
vt <- function(key, yy, gg) {
  o <- obrien(yy, gg); b <- levene(yy, gg, median); l <- levene(yy, gg, mean)
  bt <- bartlett.test(yy, gg); w <- oneway.test(yy ~ gg, var.equal = FALSE)
  out(paste0(key, "_vF"), c(o[1, 4], b[1, 4], l[1, 4], bt$statistic / bt$parameter))
  out(paste0(key, "_vP"), c(o[1, 5], b[1, 5], l[1, 5], bt$p.value))
  out(paste0(key, "_dfden"), c(o[2, 1], b[2, 1], l[2, 1]))
  out(paste0(key, "_welch"), c(w$statistic, w$parameter, w$p.value))
  out(paste0(key, "_absmean"), tapply(abs(yy - ave(yy, gg)), gg, mean))
  out(paste0(key, "_absmedian"), tapply(abs(yy - ave(yy, gg, FUN = median)), gg, mean))
}
vt("pg", y, g)
is <- data.frame(count = InsectSprays$count, spray = as.integer(InsectSprays$spray))
write.table(is, "insect.tab", sep = "\t", row.names = FALSE, quote = FALSE)
vt("is", is$count, factor(is$spray))

# ToothGrowth: len by dose (1 0.5, 2 1, 3 2) with weights 1 (OJ) and 2 (VC);
# len by supp (1 OJ, 2 VC) for the two-group tests.
tg <- data.frame(len = ToothGrowth$len, supp = as.integer(ToothGrowth$supp),
                 dose = as.integer(factor(ToothGrowth$dose)))
tg$w <- ifelse(tg$supp == 1, 1, 2)
write.table(tg, "tooth.tab", sep = "\t", row.names = FALSE, quote = FALSE)
d <- factor(tg$dose)
mw <- lm(len ~ d, data = tg, weights = w); aw <- anova(mw); sw <- summary(mw)
out("tgw_ss", c(aw[1, 2], aw[2, 2], sum(aw[, 2])))
out("tgw_F", c(aw[1, 4], aw[1, 5]))
out("tgw_fit", c(sw$r.squared, sw$adj.r.squared, sw$sigma, weighted.mean(tg$len, tg$w), sum(tg$w)))
out("tgw_mean", sapply(split(tg, d), function(s) weighted.mean(s$len, s$w)))
out("tgw_sd", sapply(split(tg, d), function(s) sqrt(sum(s$w * (s$len - weighted.mean(s$len, s$w))^2) / (nrow(s) - 1))))
tt <- t.test(len ~ supp, data = tg, var.equal = TRUE)
out("tg_t", c(unname(diff(rev(tt$estimate))), unname(tt$statistic), tt$conf.int, tt$p.value))
wt <- wilcox.test(tg$len[tg$supp == 1], tg$len[tg$supp == 2], exact = FALSE, correct = TRUE)
out("tg_wilcox", c(sum(rank(tg$len)[tg$supp == 2]), wt$p.value))
wlt <- oneway.test(len ~ supp, data = tg, var.equal = FALSE)
out("tg_welch", c(wlt$statistic, sqrt(wlt$statistic), wlt$parameter, wlt$p.value))

# The matching fit: subjects by treatments.
yy <- c(10, 12, 15, 8, 11, 13, 9, 9, 14, 11, 13, 17, 7, 10, 12)
mt <- data.frame(y = yy, treatment = rep(1:3, 5), subject = rep(1:5, each = 3))
write.table(mt, "match.tab", sep = "\t", row.names = FALSE, quote = FALSE)
am <- anova(lm(y ~ factor(treatment) + factor(subject), data = mt))
out("match_ss", c(am[1, 2], am[2, 2], am[3, 2]))
out("match_df", am[, 1])
out("match_F", c(am[1, 4], am[2, 4]))
out("match_P", c(am[1, 5], am[2, 5]))
mt2 <- mt[-5, ]  # subject 2 without treatment 2
dm <- drop1(lm(y ~ factor(treatment) + factor(subject), data = mt2), test = "F")
# drop1 columns: Df, Sum of Sq, RSS, AIC, F value, Pr(>F).
out("match2_ss", c(dm[2, 2], dm[3, 2], dm[1, 3]))
out("match2_df", c(dm[2, 1], dm[3, 1], nrow(mt2) - 1 - 2 - 4))
out("match2_F", c(dm[2, 5], dm[3, 5]))
out("match2_P", c(dm[2, 6], dm[3, 6]))
# InsectSprays with rows 2, 3, 14, 15, 30, 31, 50 and 51 deleted and rows
# 5 and 40 excluded under an open report: the items chosen afterwards work
# on the 72 launch rows, as the report's analysis of variance does.
ranks <- function(key, y, g) {
  N <- length(y); n <- tapply(y, g, length); L <- nlevels(g)
  kt <- kruskal.test(y ~ g)
  out(paste0(key, "_kw"), c(kt$statistic, kt$p.value))
  out(paste0(key, "_ranksum"), tapply(rank(y), g, sum))
  vdw <- ave(qnorm(rank(y, ties.method = "first") / (N + 1)), y)
  Qv <- sum(tapply(vdw, g, sum)^2 / n); Bv <- sum(vdw^2)
  out(paste0(key, "_vdw"), c((N - 1) * Qv / Bv, pchisq((N - 1) * Qv / Bv, L - 1, lower.tail = FALSE)))
  before <- sapply(y, function(v) sum(y < v))
  med <- as.numeric(before >= floor((N + 1) / 2))
  ct <- suppressWarnings(chisq.test(table(g, med), correct = FALSE))
  mstat <- (N - 1) / N * unname(ct$statistic)
  out(paste0(key, "_median"), c(mstat, pchisq(mstat, L - 1, lower.tail = FALSE)))
  hsd <- TukeyHSD(aov(y ~ g))$g
  out(paste0(key, "_hsdhalf"), (hsd[1, 3] - hsd[1, 2]) / 2)  # B-A
  out(paste0(key, "_diff"), hsd[1, 1])
}
ranks("is", is$count, factor(is$spray))
