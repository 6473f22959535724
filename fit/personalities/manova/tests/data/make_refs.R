# References for the MANOVA tests: iris's four measurements on Species.
# Run: Rscript make_refs.R   (R 4.2 with MASS); writes iris.tsv and iris_refs.tsv.
library(MASS)
options(digits = 17)
d <- iris
names(d) <- c("SL", "SW", "PL", "PW", "Species")
write.table(d, "iris.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
Y <- as.matrix(d[, 1:4])
out <- list()
put <- function(name, v) out[[name]] <<- as.numeric(v)
fit <- lm(Y ~ Species, data = d)
E <- crossprod(residuals(fit))
dfE <- fit$df.residual
Yc <- scale(Y, scale = FALSE)
H <- crossprod(Yc) - E

# Packed lower triangle by rows: (0,0), (1,0), (1,1), (2,0) ...
packed <- function(A) { v <- c(); for (i in 1:nrow(A)) for (j in 1:i) v <- c(v, A[i, j]); v }
put("E", packed(E)); put("H", packed(H)); put("dfE", dfE)
put("beta", as.vector(coef(fit)))   # response after response, nx each
# One design: tests of Species under M (rows of M are combinations of the responses).
tests <- function(tag, M) {
  m <- manova(Y %*% t(M) ~ Species, data = d)
  for (t in c("Wilks", "Pillai", "Hotelling-Lawley", "Roy")) {
    s <- summary(m, test = t)$stats[1, ]
    put(paste(tag, t, sep = "."), s[2:6])   # value, approx F, num Df, den Df, p
  }
  EM <- M %*% E %*% t(M); HM <- M %*% H %*% t(M)
  ev <- sort(Re(eigen(solve(EM) %*% HM)$values), decreasing = TRUE)
  put(paste(tag, "eigen", sep = "."), ev)
  put(paste(tag, "canCorr", sep = "."), sqrt(pmax(ev, 0) / (1 + pmax(ev, 0))))
}
I4 <- diag(4)
tests("identity", I4)
contrast <- rbind(c(-1, 1, 0, 0), c(-1, 0, 1, 0), c(-1, 0, 0, 1))
tests("contrast", contrast)
# One row: every statistic is the exact F of the sum's one-way anova.
a <- anova(lm(rowSums(Y) ~ Species, data = d))
put("sum.F", c(a$"F value"[1], a$Df[1], a$Df[2], a$"Pr(>F)"[1]))
# Whole model = Species here; the intercept under the contrast design.
mi <- manova(Y %*% t(contrast) ~ 1 + Species, data = d)
si <- summary(mi, test = "Wilks", intercept = TRUE)$stats[1, ]
put("contrast.intercept.Wilks", si[2:6])
# Univariate tests of the within part (contrasts orthogonal to the mean).
mlm <- lm(Y ~ Species, data = d)
mt <- mauchly.test(mlm, X = ~1)
put("mauchly", c(mt$statistic, mt$p.value))
sp <- anova(mlm, X = ~1, test = "Spherical")
put("spherical.intercept", c(sp$F[1], sp$"num Df"[1], sp$"den Df"[1], sp$"Pr(>F)"[1], sp$"G-G Pr"[1]))
put("spherical.species", c(sp$F[2], sp$"num Df"[2], sp$"den Df"[2], sp$"Pr(>F)"[2], sp$"G-G Pr"[2]))

# The Greenhouse-Geisser epsilon by hand too, with Huynh-Feldt over N observations.
P <- t(contr.helmert(4)); P <- P / sqrt(rowSums(P^2))      # orthonormal contrasts
Es <- P %*% E %*% t(P); k <- 3; N <- nrow(d)
gg <- sum(diag(Es))^2 / (k * sum(Es^2))
hf <- (N * k * gg - 2) / (k * (dfE - k * gg))
put("eps", c(gg, min(hf, 1)))
S <- Es / dfE; lnW <- log(det(S)) - k * log(sum(diag(S)) / k)
cc <- 1 - (2 * k^2 + k + 2) / (6 * k * dfE)
chi <- -dfE * cc * lnW
put("mauchlyHand", c(exp(lnW), chi, k * (k + 1) / 2 - 1, pchisq(chi, k * (k + 1) / 2 - 1, lower.tail = FALSE)))
# Orthonormal polynomial rows over 0..3 (sign of each row free).
put("poly", as.vector(contr.poly(4)))   # column j = row j of the design
# Discriminant columns: squared Mahalanobis distances to each species' mean and the
# posterior probabilities with equal priors, for a few rows.
Sw <- E / dfE
rows <- c(1, 51, 71, 101, 134)
means <- aggregate(Y, list(d$Species), mean)
for (r in rows) {
  dist <- sapply(1:3, function(l) mahalanobis(Y[r, ], as.numeric(means[l, 2:5]), Sw))
  put(paste0("dist", r), c(mahalanobis(Y[r, ], rep(0, 4), Sw), dist))
  put(paste0("prob", r), exp(-0.5 * dist) / sum(exp(-0.5 * dist)))
}
l <- lda(Species ~ SL + SW + PL + PW, data = d, prior = rep(1/3, 3))
pp <- predict(l)
for (r in rows) put(paste0("lda", r), pp$posterior[r, ])
# Canonical scores: lda's discriminant scores over the root of the error DF
# (up to sign and shift).
for (r in rows) put(paste0("canon", r), pp$x[r, ] / sqrt(dfE))
for (r in rows) put(paste0("resid", r), residuals(fit)[r, ])
for (r in rows) put(paste0("pred", r), fitted(fit)[r, ])
con <- file("iris_refs.tsv", "w")
writeLines("name\tvalue", con)
for (n in names(out)) writeLines(paste(c(n, formatC(out[[n]], digits = 17, format = "g")), collapse = "\t"), con)
close(con)
