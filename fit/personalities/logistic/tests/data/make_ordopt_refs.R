# References for the ordinal fits' estimates at the optimum: R 4.2 with
# MASS. polr (BFGS, reltol 1e-14) stops within about 1e-7 of the optimum,
# short of the digits a report shows, so its estimates are carried on by
# Fisher scoring on the dense expected information, written out here, until
# the steps are below 1e-15 relative (the gradient is then below 1e-10).
# Intercepts alpha = zeta, slopes = -coef, sum contrasts.
# Run: Rscript make_ordopt_refs.R (writes airquality.tsv and
# ordopt_refs.tsv beside it).
suppressMessages(library(MASS))
options(contrasts = c("contr.sum", "contr.poly"))
optimum <- function(f, data, w = rep(1, nrow(data))) {
  data$.w <- w
  o <- polr(f, data = data, weights = .w, control = list(reltol = 1e-14, maxit = 1000))
  X <- model.matrix(o)[, -1, drop = FALSE]; y <- as.integer(model.response(model.frame(o)))
  k <- length(o$lev); q <- ncol(X); n <- k - 1 + q
  th <- c(o$zeta, -coef(o))
  for (it in 1:5000) {
    I <- matrix(0, n, n); gr <- numeric(n); L <- 0
    for (i in seq_len(nrow(X))) {
      if (w[i] <= 0) next
      g <- plogis(th[1:(k - 1)] + sum(X[i, ] * th[k - 1 + seq_len(q)])); dg <- g * (1 - g)
      p <- diff(c(0, g, 1))
      D <- matrix(0, k, n)  # d pi_l / d theta
      for (j in 1:(k - 1)) {
        D[j, j] <- D[j, j] + dg[j]; D[j + 1, j] <- D[j + 1, j] - dg[j]
        D[j, k - 1 + seq_len(q)] <- D[j, k - 1 + seq_len(q)] + dg[j] * X[i, ]
        D[j + 1, k - 1 + seq_len(q)] <- D[j + 1, k - 1 + seq_len(q)] - dg[j] * X[i, ]
      }
      I <- I + w[i] * t(D) %*% diag(1 / p) %*% D
      gr <- gr + w[i] * D[y[i], ] / p[y[i]]
      L <- L + w[i] * log(p[y[i]])
    }
    s <- solve(I, gr); th <- th + s
    if (it > 3 && max(abs(s) / pmax(abs(th), 1e-300)) < 1e-15) break
  }
  stopifnot(max(abs(gr)) < 1e-10)
  list(est = th, negll = -L, polr = c(o$zeta, -coef(o)))
}
r <- list()
put <- function(key, x) { r[[paste0(key, "_est")]] <<- x$est; r[[paste0(key, "_negll")]] <<- x$negll
  r[[paste0(key, "_polr")]] <<- x$polr }
# housing: Sat (1-3) on Infl, Type, Cont with Freq.
h <- read.delim("housing.tsv", colClasses = c(Infl = "character", Type = "character", Cont = "character"))
for (v in c("Infl", "Type", "Cont")) h[[v]] <- factor(h[[v]], levels = sort(unique(h[[v]])))
h$Sat <- factor(h$Sat, ordered = TRUE)
put("housing", optimum(Sat ~ Infl + Type + Cont, h, h$Freq))
# mtcars: gear (3, 4, 5) on mpg and its square.
mt <- read.delim("mtcars.tsv"); mt$gear <- factor(mt$gear, ordered = TRUE)
put("gear2", optimum(gear ~ mpg + I(mpg^2), mt))
# warpbreaks: tension (L < M < H) on breaks and wool.
wb <- read.delim("warpbreaks.tsv", colClasses = c(wool = "character", tension = "character"))
wb$tension <- factor(wb$tension, levels = c("L", "M", "H"), ordered = TRUE)
wb$wool <- factor(wb$wool)
put("tension", optimum(tension ~ breaks + wool, wb))
# airquality: Month (5-9, five levels) on Temp and Wind.
aq <- airquality[, c("Month", "Temp", "Wind")]
write.table(aq, "airquality.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
aq$Month <- factor(aq$Month, ordered = TRUE)
put("month", optimum(Month ~ Temp + Wind, aq))
con <- file("ordopt_refs.tsv", "w")
writeLines("key\tvalues", con)
for (k in names(r)) writeLines(paste(c(k, format(r[[k]], digits = 15)), collapse = "\t"), con)
close(con)
