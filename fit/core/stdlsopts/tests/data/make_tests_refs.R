# References for the contrast, custom test and power details tests.
# Run: Rscript make_tests_refs.R (writes warpbreaks.tsv, contrast_refs.tsv, power_details_refs.tsv)
options(digits = 15)
w <- warpbreaks
w$wool <- factor(as.character(w$wool), levels = c("A", "B"))
w$tension <- factor(as.character(w$tension), levels = c("H", "L", "M"))  # sorted, as the program orders levels
write.table(data.frame(breaks = w$breaks, wool = w$wool, tension = w$tension), "warpbreaks.tsv",
            sep = "\t", quote = FALSE, row.names = FALSE)
options(contrasts = c("contr.sum", "contr.poly"))
fit <- lm(breaks ~ wool + tension, data = w)
b <- coef(fit); V <- solve(crossprod(model.matrix(fit))); s2 <- summary(fit)$sigma^2; dfe <- fit$df.residual
# Least-squares-mean rows of tension H, L, M (wool averaged out: its sum-coded column is 0).
ls <- rbind(H = c(1, 0, 1, 0), L = c(1, 0, 0, 1), M = c(1, 0, -1, -1))
lin <- function(L, name) {
  L <- rbind(L); q <- nrow(L); e <- L %*% b; M <- L %*% V %*% t(L)
  se <- sqrt(diag(M) * s2); t <- e / se
  out <- data.frame(name = paste0(name, "_", seq_len(q)), est = e, se = se, t = t,
                    p = 2 * pt(-abs(t), dfe), ss = t^2 * s2)
  SS <- drop(t(e) %*% solve(M) %*% e); F <- SS / q / s2
  rbind(out, data.frame(name = paste0(name, "_joint"), est = SS, se = q, t = F,
                        p = pf(F, q, dfe, lower.tail = FALSE), ss = NA))
}
c1 <- ls["L", ] - (ls["M", ] + ls["H", ]) / 2   # L against M and H
c2 <- ls["M", ] - ls["H", ]                     # M against H
tens <- anova(fit)["tension", ]
refs <- rbind(lin(rbind(c1, c2), "tension"),
              lin(c(0, 1, 0, 0), "unitWool"),
              lin(rbind(c(0, 0, 1, 0), c(0, 0, 0, 1)), "twoUnits"),
              data.frame(name = "anovaTension", est = tens$"Sum Sq", se = tens$Df, t = tens$"F value",
                         p = tens$"Pr(>F)", ss = NA))
cf <- summary(fit)$coef
refs <- rbind(refs, data.frame(name = "coefWool", est = cf[2, 1], se = cf[2, 2], t = cf[2, 3], p = cf[2, 4], ss = NA))
# Interaction model: cell (A,H) against cell (B,H) of wool*tension.
fi <- lm(breaks ~ wool * tension, data = w)
cm <- tapply(w$breaks, list(w$wool, w$tension), mean)
si <- summary(fi)$sigma; ei <- cm["A", "H"] - cm["B", "H"]; sei <- si * sqrt(2 / 9)
ti <- ei / sei
refs <- rbind(refs, data.frame(name = "cellAHvsBH_1", est = ei, se = sei, t = ti,
                               p = 2 * pt(-abs(ti), fi$df.residual), ss = ti^2 * si^2))
write.table(format(refs, digits = 15), "contrast_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

# Power details: df 2, N 20 (model df 2, error df 17, so 3 parameters), alpha .05, sigma 2, delta 1.
pw <- function(alpha, N, delta, sigma, df, p) {
  Fc <- qf(1 - alpha, df, N - p); lam <- delta^2 * N / sigma^2
  pf(Fc, df, N - p, ncp = lam, lower.tail = FALSE)
}
lsn <- function(alpha, delta, sigma, df, p)
  uniroot(function(N) N * delta^2 / sigma^2 / df - qf(1 - alpha, df, N - p), c(p + 1e-3, 1e6), tol = 1e-12)$root
df <- 2; p <- 3; dfe <- 17
rows <- NULL
for (alpha in c(0.05, 0.01)) for (N in c(10, 20, 30)) {
  lam <- N / 4; Fc <- qf(1 - alpha, df, N - p)
  adj <- max(0, lam * (dfe - 2) / dfe - df)
  s <- sqrt(lam / df)
  lo <- df * max(0, s - sqrt(Fc))^2; hi <- df * (s + sqrt(Fc))^2
  q <- function(l) pf(Fc, df, N - p, ncp = l, lower.tail = FALSE)
  rows <- rbind(rows, data.frame(name = sprintf("power_%g_%g", alpha, N), power = pw(alpha, N, 1, 2, df, p),
                                 adj = q(adj), lower = q(lo), upper = q(hi)))
}
rows <- rbind(rows, data.frame(name = c("lsn_0.05", "lsn_0.01"), power = c(lsn(0.05, 1, 2, df, p), lsn(0.01, 1, 2, df, p)),
                               adj = NA, lower = NA, upper = NA))
# One df hypothesis: se 0.5 at N 20, sigma 2: LSV = sqrt(K / N sigma^2 Fc), K = N0 se^2 / sigma^2.
K <- 20 * 0.25 / 4
for (N in c(10, 20, 30))
  rows <- rbind(rows, data.frame(name = sprintf("lsv_%g", N), power = sqrt(K / N * 4 * qf(0.95, 1, N - p)),
                                 adj = NA, lower = NA, upper = NA))
write.table(format(rows, digits = 15), "power_details_refs.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
