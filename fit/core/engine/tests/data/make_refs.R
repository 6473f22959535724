# References for the least-squares engine tests, computed with base R 4.2:
#   Rscript make_refs.R    (run in this folder; writes the .tsv files here)
# Factors use the sum-to-zero coding (contr.sum), levels in sorted order,
# which is how the fit codes nominal columns (the last level is -1 in every
# parameter).
options(contrasts = c("contr.sum", "contr.poly"), digits = 15)
out <- function(name, rows) {
  lines <- vapply(names(rows), function(k) paste(c(k, format(rows[[k]], digits = 15)), collapse = "\t"), "")
  writeLines(c("key\tvalues", lines), name)
}
writeData <- function(d, name) write.table(d, name, sep = "\t", quote = FALSE, row.names = FALSE, na = "NA")
estimable <- function(L, X) { P <- MASS::ginv(crossprod(X)) %*% crossprod(X); max(abs(L - L %*% P)) < 1e-8 }

# Least-squares means: rows of the model matrix for each cell, averaged over
# the other factor's levels.
lsm <- function(fit, d, by) {
  X <- model.matrix(fit)
  tt <- delete.response(terms(fit))
  grid <- expand.grid(wool = levels(d$wool), tension = levels(d$tension))
  Lcell <- model.matrix(tt, grid)
  cf <- coef(fit); ok <- !is.na(cf); V <- vcov(fit, complete = FALSE)
  res <- list()
  cells <- if (by == "wool:tension") seq_len(nrow(grid)) else levels(d[[by]])
  for (cc in cells) {
    rows <- if (by == "wool:tension") cc else which(grid[[by]] == cc)
    L <- colMeans(Lcell[rows, , drop = FALSE])
    name <- if (by == "wool:tension") paste(grid$wool[cc], grid$tension[cc], sep = ",") else cc
    if (estimable(L, X)) {
      res[[paste0("lsm.", by, ".", name)]] <- c(sum(L[ok] * cf[ok]), sqrt(drop(t(L[ok]) %*% V %*% L[ok])))
    } else res[[paste0("lsm.", by, ".", name)]] <- c(NA, NA)
  }
  res
}

whole <- function(fit) {
  s <- summary(fit)
  list(coef = coef(fit), se = { v <- rep(NA, length(coef(fit))); v[!is.na(coef(fit))] <- s$coefficients[, 2]; v },
       lower = confint(fit)[, 1], upper = confint(fit)[, 2],
       sigma = s$sigma, rsq = s$r.squared, adjrsq = s$adj.r.squared,
       fstat = unname(s$fstatistic), dfres = fit$df.residual)
}

# warpbreaks less rows 1, 2, 5, 30 and 41.
wb <- warpbreaks[-c(1, 2, 5, 30, 41), ]
wb$tension <- factor(as.character(wb$tension), levels = sort(levels(wb$tension)))
writeData(wb, "warpbreaks.tsv")
fit <- lm(breaks ~ wool * tension, data = wb)
a <- anova(fit); d1 <- drop1(fit, . ~ ., test = "F")
r <- whole(fit)
r$seqSS <- a[["Sum Sq"]]; r$seqDF <- a[["Df"]]
r$testSS <- d1[["Sum of Sq"]][-1]; r$testF <- d1[["F value"]][-1]; r$testP <- d1[["Pr(>F)"]][-1]
r$corr <- cov2cor(vcov(fit))[lower.tri(diag(6), diag = TRUE)]
r$press <- sum((residuals(fit) / (1 - hatvalues(fit)))^2)
r <- c(r, lsm(fit, wb, "wool"), lsm(fit, wb, "tension"), lsm(fit, wb, "wool:tension"))
out("warpbreaks_refs.tsv", r)

# The same with the cell wool B, tension H emptied.
wbe <- wb[!(wb$wool == "B" & wb$tension == "H"), ]
writeData(wbe, "warpbreaks_empty.tsv")
fe <- lm(breaks ~ wool * tension, data = wbe)
re <- whole(fe)
inter <- anova(lm(breaks ~ wool + tension, data = wbe), fe)
re$interaction <- c(inter[2, "Df"], inter[2, "Sum of Sq"], inter[2, "F"], inter[2, "Pr(>F)"])
re <- c(re, lsm(fe, wbe, "wool:tension"))
out("warpbreaks_empty_refs.tsv", re)

# cars: lack of fit against the one-way model of speed, and PRESS.
writeData(cars, "cars.tsv")
fc <- lm(dist ~ speed, data = cars)
lof <- anova(fc, lm(dist ~ factor(speed), data = cars))
rc <- whole(fc)
rc$lackOfFit <- c(lof[2, "Df"], lof[2, "Sum of Sq"], lof[2, "F"], lof[2, "Pr(>F)"])
rc$pureError <- c(lof[2, "Res.Df"], lof[2, "RSS"])
rc$press <- sum((residuals(fc) / (1 - hatvalues(fc)))^2)
rc$hat <- hatvalues(fc)
# Weights w = speed / 10; standardized estimate with the weighted spreads.
w <- cars$speed / 10
fw <- lm(dist ~ speed, data = cars, weights = w)
rw <- whole(fw)
mw <- function(v) sum(w * v) / sum(w)
rw$stdbeta <- coef(fw)[2] * sqrt(sum(w * (cars$speed - mw(cars$speed))^2) / sum(w * (cars$dist - mw(cars$dist))^2))
names(rw) <- paste0("w.", names(rw))
# Frequencies f = 1 + (row mod 3), as replicated rows.
f <- 1 + (seq_len(nrow(cars)) %% 3)
rep_cars <- cars[rep(seq_len(nrow(cars)), f), ]
ff <- lm(dist ~ speed, data = rep_cars)
rf <- whole(ff)
rf$press <- sum((residuals(ff) / (1 - hatvalues(ff)))^2)
rf$hat <- hatvalues(lm(dist ~ speed, data = rep_cars))[!duplicated(rep(seq_len(nrow(cars)), f))]
names(rf) <- paste0("f.", names(rf))
out("cars_refs.tsv", c(rc, rw, rf))

# stackloss: variance inflation factors and standardized estimates.
writeData(stackloss, "stackloss.tsv")
fs <- lm(stack.loss ~ ., data = stackloss)
X <- stackloss[, 1:3]
out("stackloss_refs.tsv", list(coef = coef(fs), vif = c(0, diag(solve(cor(X)))),
    stdbeta = c(0, coef(fs)[-1] * sapply(X, sd) / sd(stackloss$stack.loss))))
