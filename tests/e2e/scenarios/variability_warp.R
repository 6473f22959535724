# The variability chart of warpbreaks, crossed random effects wool (O) and
# tension (P), nine trials a cell, as the report's text shows it, from base
# R: Rscript variability_warp.R writes variability_warp.txt (the data) and
# variability_warp.expected (the copied report).
w <- warpbreaks
write.table(data.frame(O = w$wool, P = w$tension, y = w$breaks), "variability_warp.txt", sep = "\t",
            quote = FALSE, row.names = FALSE)
a <- anova(aov(breaks ~ wool * tension, data = w))
df <- a$Df; ss <- a$"Sum Sq"; ms <- a$"Mean Sq"
# Random effects: the main effects are tested against the interaction, the
# interaction against the error.
f <- c(ms[1] / ms[3], ms[2] / ms[3], ms[3] / ms[4])
p <- c(pf(f[1], df[1], df[3], lower.tail = FALSE), pf(f[2], df[2], df[3], lower.tail = FALSE),
       pf(f[3], df[3], df[4], lower.tail = FALSE))
# Components from the expected mean squares: 2 wools, 3 tensions, 9 trials.
comp <- c((ms[1] - ms[3]) / (3 * 9), (ms[2] - ms[3]) / (2 * 9), (ms[3] - ms[4]) / 9, ms[4])
total <- sum(comp[comp >= 0])
pct <- ifelse(comp > 0, comp / total * 100, 0)
cumv <- cumsum(pmax(comp, 0)); cump <- cumsum(pct)
src <- c("O", "P", "O*P", "Error")
f2 <- function(x, d) formatC(x, format = "f", digits = d)
lines <- c("Variability Chart", "Analysis of Variance",
           "Source\tDF\tSum of Squares\tMean Square\tF Ratio\tProb > F",
           paste(src[1:3], df[1:3], f2(ss[1:3], 2), f2(ms[1:3], 1), f2(f, 5), f2(p, 5), sep = "\t"),
           paste("Error", df[4], f2(ss[4], 2), f2(ms[4], 1), "", sep = "\t"), "",
           "Variance Components",
           "Component\tVar Component\t% of Total\tCum Var\tCum %\tSqrt(Var Comp)",
           paste(src, f2(comp, 5), f2(pct, 2), f2(cumv, 1), f2(cump, 1), f2(sqrt(abs(comp)), 2), sep = "\t"), "",
           "A negative component is shown as 0 percent of the total.")
writeBin(charToRaw(paste0(paste(lines, collapse = "\r\n"), "\r\n")), "variability_warp.expected")

# variability_gage: the same launch with Gage R&R on (wool the operator,
# tension the part), K 5.15 and tolerance 0.4 (the dialog's presets). A
# negative operator component counts as 0; each value is K times the root
# of its components, and its percent of the tolerance value / tol x 100.
K <- 5.15; tol <- 0.4; v <- pmax(comp, 0)
g <- K * sqrt(c(v[4], v[1], v[3], v[4] + v[1] + v[3], v[2], sum(v)))
f6 <- function(x) formatC(x, format = "f", digits = 6)
gage <- c("Variability Chart", "Gage R&R", "Measurement Source\tValue\t% of Tolerance",
          paste(c("Repeatability", "Reproducibility", "Operator*Part", "Gage R&R", "Part Variation"),
                f6(g[1:5]), f2(g[1:5] / tol * 100, 1), sep = "\t"),
          paste("Total Variation", f6(g[6]), "", sep = "\t"), paste("K", f6(K), "", sep = "\t"),
          paste("Tolerance", f6(tol), "", sep = "\t"), "",
          "Gage R&R Report assumes that column 'O' represents Operator,", "and column 'P' represents Part.",
          lines[-1])
writeBin(charToRaw(paste0(paste(gage, collapse = "\r\n"), "\r\n")), "variability_gage.expected")

# variability_nested: tension nested in wool ("Nested, 2 Factors"), random
# effects: wool is tested against tension within wool, which is tested
# against the error.
n <- anova(aov(breaks ~ wool / tension, data = w))
df <- n$Df; ss <- n$"Sum Sq"; ms <- n$"Mean Sq"
f <- c(ms[1] / ms[2], ms[2] / ms[3])
p <- c(pf(f[1], df[1], df[2], lower.tail = FALSE), pf(f[2], df[2], df[3], lower.tail = FALSE))
comp <- c((ms[1] - ms[2]) / (3 * 9), (ms[2] - ms[3]) / 9, ms[3])
total <- sum(comp[comp >= 0])
pct <- ifelse(comp > 0, comp / total * 100, 0)
cumv <- cumsum(pmax(comp, 0)); cump <- cumsum(pct)
src <- c("O", "P(O)", "Error")
nested <- c("Variability Chart", "Analysis of Variance",
            "Source\tDF\tSum of Squares\tMean Square\tF Ratio\tProb > F",
            paste(src[1:2], df[1:2], f2(ss[1:2], 2), f2(ms[1:2], 2), f2(f, 5), f2(p, 5), sep = "\t"),
            paste("Error", df[3], f2(ss[3], 2), f2(ms[3], 2), "", sep = "\t"), "",
            "Variance Components",
            "Component\tVar Component\t% of Total\tCum Var\tCum %\tSqrt(Var Comp)",
            paste(src, f2(comp, 5), f2(pct, 2), f2(cumv, 1), f2(cump, 1), f2(sqrt(abs(comp)), 2), sep = "\t"), "",
            "A negative component is shown as 0 percent of the total.")
writeBin(charToRaw(paste0(paste(nested, collapse = "\r\n"), "\r\n")), "variability_nested.expected")

# variability_one: tension alone ("Crossed, 1 Factor"), Gage R&R off: a
# one-way random-effects model, 18 trials a tension. No component is
# negative, so no note follows the components.
o <- anova(aov(breaks ~ tension, data = w))
df <- o$Df; ss <- o$"Sum Sq"; ms <- o$"Mean Sq"
f <- ms[1] / ms[2]; p <- pf(f, df[1], df[2], lower.tail = FALSE)
comp <- c((ms[1] - ms[2]) / 18, ms[2])
pct <- comp / sum(comp) * 100
one <- c("Variability Chart", "Analysis of Variance",
         "Source\tDF\tSum of Squares\tMean Square\tF Ratio\tProb > F",
         paste("P", df[1], f2(ss[1], 2), f2(ms[1], 1), f2(f, 5), f2(p, 5), sep = "\t"),
         paste("Error", df[2], f2(ss[2], 2), f2(ms[2], 1), "", sep = "\t"), "",
         "Variance Components",
         "Component\tVar Component\t% of Total\tCum Var\tCum %\tSqrt(Var Comp)",
         paste(c("P", "Error"), f2(comp, 5), f2(pct, 2), f2(cumsum(comp), 1), f2(cumsum(pct), 1),
               f2(sqrt(comp), 2), sep = "\t"), "")
writeBin(charToRaw(paste0(paste(one, collapse = "\r\n"), "\r\n")), "variability_one.expected")
