# References of slsplots_profile.scn: the least-squares means of a
# one-factor model are its cell means.
wb <- read.delim("fitmodel_warpbreaks.txt")
print(tapply(wb$breaks, wb$tension, mean), digits = 10)
