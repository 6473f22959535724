# References for the expected mean squares tests: seeded balanced all-random
# designs A(3) x B(4) x 2 and A(2) x B(3) x C(3) x 2; components and tests
# from aov's mean squares, the two-factor components also by nlme's REML.
# Run: Rscript make_ems_refs.R (writes ems2.tsv, ems3.tsv, ems_refs.tsv)
library(nlme)
set.seed(48)
d2 <- expand.grid(rep = 1:2, B = paste0("b", 1:4), A = paste0("a", 1:3))
a <- rnorm(3, 0, 3); b <- rnorm(4, 0, 2); ab <- rnorm(12, 0, 1.5)
d2$y <- round(10 + a[as.integer(d2$A)] + b[as.integer(d2$B)] +
              ab[(as.integer(d2$A) - 1) * 4 + as.integer(d2$B)] + rnorm(24, 0, 1), 3)
write.table(d2[, c("y", "A", "B")], "ems2.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
ms <- function(fit) { s <- summary(fit)[[1]]; setNames(s$"Mean Sq", trimws(rownames(s))) }
dfs <- function(fit) { s <- summary(fit)[[1]]; setNames(s$Df, trimws(rownames(s))) }
f2 <- aov(y ~ A * B, data = d2); M <- ms(f2); D <- dfs(f2); n <- 2
out <- data.frame(name = character(), value = numeric())
put <- function(name, value) out <<- rbind(out, data.frame(name = name, value = value))
put("two.var.AB", (M["A:B"] - M["Residuals"]) / n)
put("two.var.A", (M["A"] - M["A:B"]) / (4 * n))
put("two.var.B", (M["B"] - M["A:B"]) / (3 * n))
put("two.var.Residual", M["Residuals"])
put("two.F.A", M["A"] / M["A:B"]); put("two.P.A", pf(M["A"] / M["A:B"], D["A"], D["A:B"], lower.tail = FALSE))
put("two.F.B", M["B"] / M["A:B"]); put("two.P.B", pf(M["B"] / M["A:B"], D["B"], D["A:B"], lower.tail = FALSE))
put("two.F.AB", M["A:B"] / M["Residuals"])
put("two.P.AB", pf(M["A:B"] / M["Residuals"], D["A:B"], D["Residuals"], lower.tail = FALSE))
put("two.ems.A.A", 4 * n); put("two.ems.A.AB", n); put("two.ems.B.B", 3 * n); put("two.ems.AB.AB", n)
d2$one <- factor(1)
l2 <- lme(y ~ 1, data = d2, method = "REML",
          random = list(one = pdBlocked(list(pdIdent(~ A - 1), pdIdent(~ B - 1), pdIdent(~ A:B - 1)))))
vc <- as.numeric(VarCorr(l2)[c("Aa1", "Bb1", "Aa1:Bb1", "Residual"), "Variance"])
put("two.lme.A", vc[1]); put("two.lme.B", vc[2]); put("two.lme.AB", vc[3]); put("two.lme.Residual", vc[4])

set.seed(4848)
d3 <- expand.grid(rep = 1:2, C = paste0("c", 1:3), B = paste0("b", 1:3), A = paste0("a", 1:2))
A <- as.integer(d3$A); B <- as.integer(d3$B); C <- as.integer(d3$C)
ea <- rnorm(2, 0, 3); eb <- rnorm(3, 0, 2); ec <- rnorm(3, 0, 2); eab <- rnorm(6, 0, 1.5); eac <- rnorm(6, 0, 1.5)
ebc <- rnorm(9, 0, 1.5); eabc <- rnorm(18, 0, 1)
d3$y <- round(20 + ea[A] + eb[B] + ec[C] + eab[(A - 1) * 3 + B] + eac[(A - 1) * 3 + C] + ebc[(B - 1) * 3 + C] +
              eabc[(A - 1) * 9 + (B - 1) * 3 + C] + rnorm(36, 0, 1), 3)
write.table(d3[, c("y", "A", "B", "C")], "ems3.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
f3 <- aov(y ~ A * B * C, data = d3); M <- ms(f3); D <- dfs(f3)
den <- M["A:B"] + M["A:C"] - M["A:B:C"]
sat <- den^2 / (M["A:B"]^2 / D["A:B"] + M["A:C"]^2 / D["A:C"] + M["A:B:C"]^2 / D["A:B:C"])
put("three.den.A", den); put("three.df.A", sat); put("three.F.A", M["A"] / den)
put("three.P.A", pf(M["A"] / den, D["A"], sat, lower.tail = FALSE))
put("three.var.A", (M["A"] - M["A:B"] - M["A:C"] + M["A:B:C"]) / (3 * 3 * n))
put("three.var.ABC", (M["A:B:C"] - M["Residuals"]) / n)
put("three.var.AB", (M["A:B"] - M["A:B:C"]) / (3 * n))
put("three.F.ABC", M["A:B:C"] / M["Residuals"])
# A contrast of random A's levels a1 against a2 uses A's denominator MS(A*B) with its df.
M2 <- ms(f2); mA <- tapply(d2$y, d2$A, mean)
ce <- mA["a1"] - mA["a2"]; cse <- sqrt(M2["A:B"] * 2 / 8); ct <- ce / cse
put("two.contrast.est", ce); put("two.contrast.se", cse); put("two.contrast.t", ct)
put("two.contrast.p", 2 * pt(-abs(ct), 6))
write.table(format(out, digits = 15), "ems_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
